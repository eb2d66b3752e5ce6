#pragma once
// The question-number picker at the top of the question-area step's property
// panel: a combo of the exam's big questions and a grid of buttons for the
// small questions of the chosen one. It offers only questions that fit the
// area (same kind; for objective blocks the same option count), greys out
// questions other areas carry, and after every change announces the chosen
// question type with setCurQuestionType.
//
// Each button keeps its question's number: small-question texts repeat
// across big questions, so a text does not name a question.
//
// GUI thread only.
#include "questiontype.h"
#include "schemarecords.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QGridLayout;
class QPushButton;

namespace Ui {
class PropertySelectDatihao;
}

// What the picker asks of the panels around it; the step page answers.
class DatihaoPickerHooks {
public:
    virtual ~DatihaoPickerHooks() = default;
    // The fill mode of the optional group holding these questions, over
    // every page: -1 no answer area yet, 0 merged, 1 separate filling.
    virtual int xuanzuotiFillMode(const QStringList& questionNos) = 0;
    // The fill mode chosen in the optional-question panel (1 separate).
    virtual int chosenFillMode() = 0;
    // The prompt row is chosen: hide the save bar and the type panels.
    virtual void hidePropertyPanels() = 0;
    // The objective-question panel announces its settings again.
    virtual void resendKeguanti() = 0;
};

class PropertySelectDatihao : public QWidget {
    Q_OBJECT
public:
    explicit PropertySelectDatihao(QWidget* parent = nullptr);
    ~PropertySelectDatihao() override;

    void setHooks(DatihaoPickerHooks* hooks) { panels = hooks; }
    // The question list stays the model's; it must outlive the picker.
    void setTimuInfoList(std::vector<TimuInfo>* list);
    void initDatiCombo();
    void setEditTihao(const QStringList& questionNos);

    int getCurDatiIndex() const;
    // The question numbers of the area being edited (empty for a new one).
    QStringList getEditTihao() const { return editTihao; }
    // The big question of the current combo row ("" on the prompt row).
    std::string getCurDatihao() const;
    std::vector<std::string> getSelectedTihao() const;
    std::vector<std::string> getDatiTihaoList(const std::string& datihao) const;
    bool isDatiAllUsed(const std::string& datihao) const;
    // Unknown numbers: type -1, option count 0, empty texts.
    int getTihaoType(const std::string& no) const;
    int getDatiType(const std::string& datihao) const;
    int getOptionNum(const std::string& no) const;
    std::string getDatihao(const std::string& no) const;
    std::string getTihaoText(const std::string& no) const;
    bool isTihaoUsed(const std::string& no) const;
    std::vector<std::string> getSameDatiTihao(const std::string& no) const;
    void getXuanzuotiCount(const std::string& datihao, int& count, int& required) const;
    void clearTihaoBtns();

    int curType() const { return curQuestionType; }
    int curOptionCount() const { return curOptionNum; }
    const QList<QPushButton*>& buttons() const { return tihaoBtns; }
    QStringList bigQuestions() const { return datiList; }
    // The question number a button stands for.
    static std::string numberOf(const QPushButton* button);
    // The combo's text of the big question whose first record is `first`:
    // "第N大题", its title when the list gives one, and its kind.
    static QString bigQuestionCaption(const TimuInfo& first);

signals:
    void updateWidgetPos(int);
    void setCurQuestionType(schema::QuestionType type, int n, int k, std::string datihao);

public slots:
    void changeDati();
    void selectXiaotihao();
    void updateXuanzuotiBtn(int enable);

private:
    const TimuInfo* find(const std::string& no) const;
    // Enables a button by the current type, as on a change of big question.
    void applyRule(QPushButton* button, int bigType);
    int groupFillMode(const std::string& no) const;
    QStringList toList(const std::vector<std::string>& nos) const;

    Ui::PropertySelectDatihao* ui;
    QGridLayout* grid = nullptr;
    std::vector<TimuInfo>* timuList = nullptr;
    DatihaoPickerHooks* panels = nullptr;
    QStringList datiList;
    QList<QPushButton*> tihaoBtns;
    QStringList editTihao;
    int curQuestionType = schema::NotChosen;
    int curOptionNum = 0;
    int buttonWidth = 30;
    int buttonHeight = 30;
};

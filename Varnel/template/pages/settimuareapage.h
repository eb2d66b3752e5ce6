#pragma once
// Step 5 of the template wizard, "设置题目区域": the question-area view with
// its tool bar, and at the right either the page thumbnails or the property
// panel of the area being framed or edited (question picker, one of three
// type panels, save bar). The page ties the view and the panels together
// and answers what the view and the picker ask of the step.
//
// GUI thread only.
#include "propertyselectdatihao.h"
#include "timuareastephooks.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class SchemaModel;
class setTimuAreaView;
class propertyBottom;
class propertyKeguantiContent;
class xuanZuoTiProperty;
class lianxuKuangContent;
class QListWidget;

namespace Ui {
class SetTimuAreaPage;
}

class SetTimuAreaPage : public QWidget, public TimuAreaStepHooks, public DatihaoPickerHooks {
    Q_OBJECT
public:
    explicit SetTimuAreaPage(QWidget* parent = nullptr);
    ~SetTimuAreaPage() override;

    // What the template window calls.
    void setModel(SchemaModel* model) { schemaModel = model; }
    void setSchemaModel(SchemaModel* model) { setModel(model); }
    SchemaModel* getSchemaModel() const { return schemaModel; }
    setTimuAreaView* getView() const;
    void setImgList(const QStringList& paths) { images = paths; }
    QStringList imgList() const { return images; }
    void initPageList();
    void setCurrentPage(int n);
    void delPage(int n);
    // Leaves any open area editing through the panels' cancel, so that what
    // the panel changed live is undone, then clears the picture.
    void resetView();
    // The model's question list; it must outlive the page.
    void setTimuInfoList(std::vector<TimuInfo>* list);
    void setTimuInfoList(std::vector<TimuInfo>& list) { setTimuInfoList(&list); }
    QListWidget* pageList() const;

    // What the view asks of the step.
    void showPropertyPanel(int a, int b) override;
    void showPageList(int a, int b) override;
    void selectTihao(const QStringList& questionNos) override;
    void initXuanzuotiProperty(const QModelIndex& row) override;
    void setXuanzuotiRect(const QModelIndex& answerArea) override;
    void setXuanzuotiMatrix(const SCHEMA_MATRIX_XUANZUOTI& row) override;
    void setKeguantiInfo(int optionWidth, int optionHeight, int directionFlag, const QStringList& nos) override;
    void clearKeguantiInfo() override;
    void setEditedIndex(const QModelIndex& index) override { editedIndex = index; }
    bool isKeguantiModify() override;
    QStringList getKeguantiTihaoList() override;
    void showSaveNotice(const QString& text) override;

    // The fill mode of the optional group of these numbers over every page:
    // -1 no answer area yet, 0 merged, 1 separate.
    int getXuanzuotiFillMode(const std::vector<std::string>& numbers) const;

    PropertySelectDatihao* picker() const;
    propertyKeguantiContent* keguantiPanel() const;
    lianxuKuangContent* lianxuKuangPanel() const;
    xuanZuoTiProperty* xuanzuotiPanel() const;
    propertyBottom* saveBar() const;
    QWidget* propertyPanel() const;
    QWidget* typePanels() const;
    QModelIndex editedAreaIndex() const { return editedIndex; }

public slots:
    void questionTypeChange(schema::QuestionType type, int n, int k, std::string datihao);

private:
    // The picker's questions.
    int xuanzuotiFillMode(const QStringList& questionNos) override;
    int chosenFillMode() override;
    void hidePropertyPanels() override;
    void resendKeguanti() override;
    void showTypePanel(int index);

    Ui::SetTimuAreaPage* ui;
    QStringList images;
    SchemaModel* schemaModel = nullptr;
    QModelIndex editedIndex;
};

#pragma once
// The continuous-box panel of the question-area step: for a subjective area
// framed as one of several boxes (possibly on several pages), how many
// blocks its question has and a numbered square per block, the edited
// block's square green. It only reads the template.
//
// GUI thread only.
#include <QList>
#include <QModelIndex>
#include <QWidget>

class QLabel;
class SchemaModel;

namespace Ui {
class lianxuKuangContent;
}

class lianxuKuangContent : public QWidget {
    Q_OBJECT
public:
    explicit lianxuKuangContent(QWidget* parent = nullptr);
    ~lianxuKuangContent() override;

    void showBlocks(const QModelIndex* index, SchemaModel* model);
    const QList<QLabel*>& squares() const { return blocks; }
    QString summary() const;

private:
    Ui::lianxuKuangContent* ui;
    QList<QLabel*> blocks;
};

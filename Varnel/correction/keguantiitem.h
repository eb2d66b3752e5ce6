#pragma once
// keguantiItem: one question row of the manual-correction page: "第N题", the
// kind's name and a link-like "去处理" button that names the question to
// handle. Created without a parent and handed to a list, which reparents it.
//
// GUI thread only.
#include <QWidget>

namespace Ui {
class keguantiItem;
}

class keguantiItem : public QWidget {
    Q_OBJECT
public:
    explicit keguantiItem(QWidget* parent = nullptr);
    ~keguantiItem() override;

    // Fills the row: entry position, kind, "第%1题" and the kind's name.
    void setTimu(int index, int type, const QString& number, const QString& kindName);

    int index = 0;
    int type = 0;

public slots:
    void ClickButton();

signals:
    void sigDoHandle(int index, int type);

private:
    Ui::keguantiItem* ui;
};

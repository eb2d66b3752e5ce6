#pragma once
// Upload-channel cell of the scan-result list: a logo and a title.
#include <QWidget>

namespace Ui {
class myQTableItem;
}

class myQTableItem : public QWidget {
    Q_OBJECT
public:
    explicit myQTableItem(QWidget* parent = nullptr);
    ~myQTableItem();

    void setTitle(QString text);

private:
    Ui::myQTableItem* ui;
};

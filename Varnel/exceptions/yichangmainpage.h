#pragma once
// yichangMainPage: page 3 of the scanning window, the exception summary: one
// card for the subject being scanned (the model's current subject), rebuilt
// from the store each time the window shows the page.
#include <QWidget>

namespace Ui {
class yichangMainPage;
}
class ScanPageHost;
class SchemaModel;
class yichangSubject;

class yichangMainPage : public QWidget {
    Q_OBJECT
public:
    explicit yichangMainPage(QWidget* parent = nullptr);
    ~yichangMainPage() override;

    // The host whose logic, handle and signals the rows use (the scanning
    // window); set by the window before setSubject.
    void setHost(ScanPageHost* host) { host_ = host; }
    // Builds the card for the model's current subject (the first subject
    // when none matches); with no subject at all there is no card.
    void setSubject(SchemaModel* model);
    // Rebuilds the card's rows; nothing before a card exists.
    void refresh();
    yichangSubject* card() const { return card_; }

private:
    Ui::yichangMainPage* ui;
    ScanPageHost* host_ = nullptr;
    SchemaModel* model_ = nullptr;
    yichangSubject* card_ = nullptr;
};

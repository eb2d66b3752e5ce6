#pragma once
// The client's search field: a line edit with a magnifier button at its
// right end. Only the button starts a search (Enter does not); it sends the
// text exactly as typed, also when empty.
#include <QLineEdit>

class QHBoxLayout;
class QPushButton;

class mySearchWidget : public QLineEdit {
    Q_OBJECT
public:
    explicit mySearchWidget(QWidget* parent = nullptr);

    void setPlaceholder(QString text);
    QPushButton* searchButton() const { return button_; }

signals:
    void searchByKey(QString str);

public slots:
    void clickSearch();

private:
    QHBoxLayout* layout_;
    QPushButton* button_;
};

#pragma once
// A loading animation with a line of text under it, shown by windows while
// they wait. The animation runs from construction until destruction.
#include <QWidget>

class QMovie;

namespace Ui {
class loadingPage;
}

class loadingPage : public QWidget {
    Q_OBJECT
public:
    explicit loadingPage(QWidget* parent = nullptr);
    ~loadingPage();

    void setText(QString text);
    QMovie* movie() const { return movie_; }

private:
    Ui::loadingPage* ui;
    QMovie* movie_;
};

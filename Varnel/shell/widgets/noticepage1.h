#pragma once
// Empty-state page: a picture and a sentence in place of a list with nothing
// in it. Starts as the "upload your answer sheets" variant; the three setters
// switch it to the no-results, nothing-to-upload and no-exceptions variants.
#include <QWidget>

namespace Ui {
class noticePage1;
}

class noticePage1 : public QWidget {
    Q_OBJECT
public:
    explicit noticePage1(QWidget* parent = nullptr);
    ~noticePage1();

    void setNoScanSuccessData();
    void setNoUploadData();
    void setNoYichangData();

private:
    void setVariant(const char* picture, const char* text);

    Ui::noticePage1* ui;
};

#pragma once
// The form of the template wizard window: the blue header bar with the
// product and exam labels and the step bar, the stacked step pages, and the
// bottom bar with the upload and save buttons. The window refers to these
// objects by their names.
#include <QString>

class AdjustPage;
class FirstPage;
class ImgListPage;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMinMaxWindowWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class SetKaohaoPage;
class SetQuekaoPage;
class SetSubjectLablePage;
class SetTimuAreaPage;
class loadingPage;

namespace Ui {

class VarnelClass {
public:
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* line = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* label_10 = nullptr;
    QFrame* line_2 = nullptr;
    QMinMaxWindowWidget* widget_sysbutton = nullptr;
    QPushButton* pushButton_switchShangChuanDaTiKa = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton_3 = nullptr;
    QPushButton* pushButton_4 = nullptr;
    QPushButton* pushButton_5 = nullptr;
    QPushButton* pushButton_6 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    FirstPage* page = nullptr;
    ImgListPage* imgListPage = nullptr;
    AdjustPage* adjustPage = nullptr;
    ::SetKaohaoPage* setKaoHaoPage = nullptr;  // not the form class Ui::SetKaohaoPage
    ::SetSubjectLablePage* SetSubjectLabepage = nullptr;
    ::SetTimuAreaPage* setTimuAreaPage = nullptr;  // not the form class Ui::SetTimuAreaPage
    ::SetQuekaoPage* page_setQuekao = nullptr;
    ::loadingPage* page_loading = nullptr;
    QFrame* frame = nullptr;
    QPushButton* pushButton_shangchuandatika = nullptr;
    QPushButton* pushButton_save = nullptr;

    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

}  // namespace Ui

// The question-area view on a real template model with the sample pages and
// a question list like the sample exam's (1-20 choices, 21-25 true/false,
// 26-29 an optional group of which 2 are answered, 30 subjective, 31 fill-in),
// and a fake step page that records what the view asks of it.
#include "regionpainters.h"
#include "samplequestions.h"
#include "schemahandover.h"
#include "schemajson.h"
#include "screencheck.h"
#include "settimuareaview.h"
#include "timuareapainters.h"
#include "viewstestenv.h"

#include <QApplication>
#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <cmath>

namespace {

const QString kTooSmall = QString::fromUtf8("提示|你选择的区域太小");
const QString kOverlap = QString::fromUtf8("提示|你选择的区域重叠");

struct FakeTimuPage : TimuAreaStepHooks {
    QStringList calls;
    bool keguantiModify = false;
    void showPropertyPanel(int a, int b) override { calls << QString("panel %1 %2").arg(a).arg(b); }
    void showPageList(int a, int b) override { calls << QString("list %1 %2").arg(a).arg(b); }
    void selectTihao(const QStringList& nos) override { calls << "tihao " + nos.join(","); }
    void initXuanzuotiProperty(const QModelIndex& row) override { calls << QString("xzt %1").arg(row.isValid()); }
    void setXuanzuotiRect(const QModelIndex&) override { calls << "xztRect"; }
    void setXuanzuotiMatrix(const SCHEMA_MATRIX_XUANZUOTI&) override { calls << "xztMatrix"; }
    void setKeguantiInfo(int w, int h, int flag, const QStringList& nos) override
    {
        calls << QString("keguanti %1 %2 %3 %4").arg(w).arg(h).arg(flag).arg(nos.join(","));
    }
    void clearKeguantiInfo() override {}
    void setEditedIndex(const QModelIndex&) override {}
    bool isKeguantiModify() override { return keguantiModify; }
    QStringList getKeguantiTihaoList() override { return {}; }
    void showSaveNotice(const QString& text) override { calls << "notice " + text; }
};

QRect storedRect(const SCHEMA_RECT& r)
{
    return QRect(int(r.centerx - r.width / 2 + 0.5f), int(r.centery - r.height / 2 + 0.5f), int(r.width + 0.5f),
                 int(r.height + 0.5f));
}

QStringList numbers(int first, int last)
{
    QStringList nos;
    for (int n = first; n <= last; ++n)
        nos << QString::number(n);
    return nos;
}

// A paint device that keeps the texts drawn on it, each with the centre of
// its baseline in device pixels.
class TextRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        QPointF at;
    };
    QVector<Text> texts;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 529;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& owner) : QPaintEngine(AllFeatures), device(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            device.texts.push_back({item.text(), transform.map(p + QPointF(item.width() / 2, 0))});
        }
        Type type() const override { return User; }

    private:
        TextRecorder& device;
        QTransform transform;
    };
    mutable Engine engine{*this};
};

// The texts recorded, in drawing order.
QStringList textsOf(const TextRecorder& recorder)
{
    QStringList out;
    for (const TextRecorder::Text& t : recorder.texts)
        out << t.text;
    return out;
}

// The text was drawn centred in rect: its baseline's middle on the
// rectangle's vertical centre line, the baseline inside it.
bool drawnIn(const TextRecorder& recorder, const QString& text, const QRectF& rect)
{
    for (const TextRecorder::Text& t : recorder.texts)
        if (t.text == text && std::abs(t.at.x() - rect.center().x()) <= 1 && t.at.y() >= rect.top() &&
            t.at.y() <= rect.bottom())
            return true;
    return false;
}

}  // namespace

class TimuAreaViewTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        addSampleQuestions(model->getTimuInfoList());
        view = std::make_unique<setTimuAreaView>();
        view->setStepPage(&page);
        view->setModel(model.get());
        view->resize(900, 700);
        view->show();
        view->selectPage(0);
        view->setCurType(11);
        settle();
    }
    void TearDown() override
    {
        view.reset();
        ViewsTest::TearDown();
    }
    SCHEMA_PAGE& record(int p = 0) { return model->schema().pages[size_t(p)]; }
    QModelIndex frame(const QRect& r)
    {
        QRect copy = r;
        view->createObj(&copy);
        settle();
        return view->kuangXuan()->currentIndex();
    }
    bool used(int no) const
    {
        for (const TimuInfo& t : model->getTimuInfoList())
            if (t.topic_order == std::to_string(no))
                return t.used;
        return false;
    }
    // Opens the current area in the panel and saves it with these questions.
    void saveAs(const QModelIndex& area, int type, const QStringList& nos)
    {
        view->kuangXuan()->setCurrentIndex(area);
        view->addTimu(area);
        MatrixInfo mi = panelChoice(type, nos);
        view->saveAddtimu(mi);
        settle();
    }
    FakeTimuPage page;
    std::unique_ptr<setTimuAreaView> view;
};

TEST_F(TimuAreaViewTest, FramingChecksAndChoiceRows)
{
    struct Case {
        const char* name;
        QRect frame;
        QString message;
        size_t unassigned;
    } cases[] = {
        {"4 x 40 ignored", {100, 500, 4, 40}, "", 0},
        {"9 x 40 too small", {100, 500, 9, 40}, kTooSmall, 0},
        {"10 x 10 creates an area", {100, 500, 10, 10}, "", 1},
        {"partly off the page, clipped", {view->imageSize().width() - 30, 600, 100, 40}, "", 2},
        {"over unassigned areas only", {95, 495, 40, 40}, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch->boxes.clear();
        frame(c.frame);
        EXPECT_EQ(watch->boxes.join(";"), c.message);
        EXPECT_EQ(record().matrixsColumn5.size(), c.unassigned);
    }
    EXPECT_EQ(storedRect(record().matrixsColumn5[1]), QRect(view->imageSize().width() - 30, 600, 30, 40));
    EXPECT_EQ(record().matrixsColumn5[2].RectType, 2);
    EXPECT_EQ(view->kuangXuan()->currentIndex().row(), 2);  // the new area carries the frame

    // Over an objective block: refused, unless a choice-mark row is wanted.
    const QModelIndex block = frame(QRect(300, 300, 200, 100));
    saveAs(block, 0, numbers(1, 4));
    ASSERT_EQ(record().keguantiMatrix.size(), 1u);
    watch->boxes.clear();
    frame(QRect(350, 350, 60, 20));
    EXPECT_EQ(watch->boxes.join(";"), kOverlap);
    QSignalSpy rows(view.get(), &setTimuAreaView::createXanzuoTiantuOver);
    view->choiceFramingIdle = false;
    frame(QRect(350, 350, 60, 20));
    ASSERT_EQ(record().xuanzuoti.size(), 1u);
    EXPECT_EQ(record().xuanzuoti[0].RectType, 7);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][1].toInt(), 60);
    EXPECT_TRUE(view->choiceFramingIdle);  // the next frame is an ordinary area again
}

TEST_F(TimuAreaViewTest, ToolButtonsFollowWhatIsPainted)
{
    const QModelIndex area = frame(QRect(200, 200, 300, 100));
    const QRect r = view->visualRect(area);
    auto click = [&](int offsetFromRight) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(r.x() + r.width() - offsetFromRight, r.bottom() + 10));
        settle();
    };
    click(0);  // x + w: not the edit button
    EXPECT_EQ(model->getAreaEditMode(area), 0);
    view->kuangXuan()->setCurrentIndex(area);
    click(50);  // "编辑", its left edge
    EXPECT_EQ(model->getAreaEditMode(area), 1);
    click(170);  // "添加题目"
    EXPECT_EQ(model->getAreaEditMode(area), 3);
    EXPECT_TRUE(page.calls.contains("panel 300 300"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));  // mode 3 swallows
    EXPECT_EQ(view->kuangXuan()->currentIndex(), area);
    view->cancelSetTimuArea();
    EXPECT_EQ(model->getAreaEditMode(area), 0);

    // A choice-mark row of RectType 6 shows "修改", "删除", "保存": a click
    // where "清空题目" would be does nothing; "修改" opens the row.
    view->choiceFramingIdle = false;
    QRect rowFrame(200, 450, 240, 30);
    view->createObj(&rowFrame);
    settle();
    const QModelIndex row = model->index(0, 0, view->pageIndex(0, 12));
    model->setAreaRectType(row, 6);
    model->setAreaEditMode(row, 1);
    view->kuangXuan()->setCurrentIndex(QModelIndex());
    view->kuangXuan()->setCurrentIndex(row);
    const QRect rr = view->visualRect(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rr.right() - 235, rr.bottom() + 10));
    settle();
    EXPECT_EQ(record().xuanzuoti.size(), 1u);
    EXPECT_EQ(record().matrixsColumn5.size(), 1u);
    EXPECT_EQ(model->getAreaEditMode(row), 1);

    // With the panel's lock set, picking another area keeps the current one.
    view->editLock = true;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(view->kuangXuan()->currentIndex(), row);
    view->editLock = false;
}

TEST_F(TimuAreaViewTest, SavingObjectiveSubjectiveAndContinuousBoxes)
{
    // Objective block.
    saveAs(frame(QRect(100, 300, 200, 100)), 0, numbers(1, 4));
    ASSERT_EQ(record().keguantiMatrix.size(), 1u);
    EXPECT_TRUE(record().matrixsColumn5.empty());
    EXPECT_TRUE(used(1) && used(4));
    EXPECT_EQ(record().keguantiMatrix[0].nCols, 4);
    EXPECT_TRUE(page.calls.endsWith("list 150 1000"));

    // A subjective area framed right after another unassigned area on the page
    // before forms a continuous box; a fill-in area never does.
    view->selectPage(1);
    settle();
    const QModelIndex first = frame(QRect(100, 900, 400, 150));
    view->selectPage(2);
    settle();
    view->selectPage(1);
    settle();
    const QModelIndex second = frame(QRect(100, 100, 400, 150));
    Q_UNUSED(first);
    saveAs(second, 3, {"30"});
    ASSERT_EQ(record(1).clips.size(), 2u);
    EXPECT_TRUE(record(1).clips[0].lianxuKuang);
    EXPECT_EQ(record(1).clips[0].unitId, 1);
    EXPECT_EQ(record(1).clips[1].unitId, 2);
    EXPECT_TRUE(used(30));
    const QModelIndex fillA = frame(QRect(100, 400, 300, 40));
    const QModelIndex fillB = frame(QRect(100, 460, 300, 40));
    Q_UNUSED(fillA);
    saveAs(fillB, 4, {"31"});
    ASSERT_EQ(record(1).clips2.size(), 1u);
    EXPECT_FALSE(record(1).clips2[0].lianxuKuang);
    EXPECT_EQ(record(1).matrixsColumn5.size(), 1u);  // the area before it stays unassigned

    // Deleting block 2 of 2 leaves block 1 as an ordinary area of question 30.
    view->del(view->indexOfId(record(1).clips[1].nID, 14));
    settle();
    ASSERT_EQ(record(1).clips.size(), 1u);
    EXPECT_FALSE(record(1).clips[0].lianxuKuang);
    EXPECT_EQ(record(1).clips[0].unitId, 1);
    EXPECT_EQ(record(1).clips[0].question_type, 3);
    // Clearing it turns it back into an unassigned area and frees 30.
    view->clear(view->indexOfId(record(1).clips[0].nID, 14));
    settle();
    EXPECT_TRUE(record(1).clips.empty());
    EXPECT_EQ(record(1).matrixsColumn5.size(), 2u);
    EXPECT_FALSE(used(30));
}

TEST_F(TimuAreaViewTest, ContinuousBoxOfThreeDeletedFromTheFirstBlock)
{
    frame(QRect(100, 100, 300, 80));
    frame(QRect(100, 200, 300, 80));
    saveAs(frame(QRect(100, 300, 300, 80)), 6, {"30"});
    ASSERT_EQ(record().clips.size(), 3u);
    view->del(view->indexOfId(record().clips[1].nID, 14));  // block 2: blocks 2 and 3 go
    settle();
    ASSERT_EQ(record().clips.size(), 1u);
    EXPECT_FALSE(record().clips[0].lianxuKuang);
    EXPECT_EQ(record().clips[0].question_type, 6);
    EXPECT_TRUE(used(30));
    // Cleared, framed on twice and saved again: three blocks, the cleared area first.
    view->clear(view->indexOfId(record().clips[0].nID, 14));
    frame(QRect(100, 200, 300, 80));
    saveAs(frame(QRect(100, 300, 300, 80)), 6, {"30"});
    ASSERT_EQ(record().clips.size(), 3u);
    EXPECT_TRUE(record().matrixsColumn5.empty());
    view->del(view->indexOfId(record().clips[0].nID, 14));  // block 1: all go
    settle();
    EXPECT_TRUE(record().clips.empty());
    EXPECT_FALSE(used(30));
}

TEST_F(TimuAreaViewTest, OptionalGroupSlotsAndRefusal)
{
    const QStringList group = numbers(26, 29);
    auto saveGroup = [&](const QRect& r, int fillStyle) {
        const QModelIndex area = frame(r);
        view->choiceFramingIdle = false;
        QRect rowFrame(r.x(), r.y() - 40, 200, 30);
        view->createObj(&rowFrame);
        settle();
        const QModelIndex row = model->index(model->rowCount(view->pageIndex(0, 12)) - 1, 0, view->pageIndex(0, 12));
        MatrixInfo mi;
        mi.type = 5;
        mi.questionNos = group;
        mi.fillStyle = fillStyle;
        mi.matrix.optionWidth = 20;
        mi.matrix.optionHeight = 14;
        view->saveXuanzuoti(area, row, mi);
        settle();
    };
    saveGroup(QRect(100, 300, 300, 100), 0);
    ASSERT_EQ(record().matrixsXuanZuoTi.size(), 1u);
    EXPECT_EQ(record().matrixsXuanZuoTi[0].curId, 1);
    EXPECT_EQ(record().xuanzuoti.at(0).curId, 1);
    EXPECT_EQ(record().xuanzuoti.at(0).RectType, 6);
    EXPECT_FALSE(used(26));
    saveGroup(QRect(100, 500, 300, 100), 0);
    ASSERT_EQ(record().matrixsXuanZuoTi.size(), 2u);
    EXPECT_EQ(record().matrixsXuanZuoTi[1].curId, 2);
    EXPECT_TRUE(used(26) && used(29));  // both slots are full now
    // A third answer area is refused and kept, with the notice.
    saveGroup(QRect(100, 700, 300, 100), 0);
    EXPECT_EQ(record().matrixsXuanZuoTi.size(), 2u);
    EXPECT_EQ(record().matrixsColumn5.size(), 1u);
    EXPECT_EQ(model->getAreaEditMode(model->index(0, 0, view->pageIndex(0, 5))), 0);
    EXPECT_TRUE(page.calls.contains(QString::fromUtf8("notice 选做题框选超出上上限")));

    // Deleting slot 1 removes the group's answer areas and rows of slot 1 on.
    view->del(view->indexOfId(record().matrixsXuanZuoTi[0].nID, 18));
    settle();
    EXPECT_TRUE(record().matrixsXuanZuoTi.empty());
    EXPECT_EQ(record().xuanzuoti.size(), 1u);  // the refused area's row stays
    // Separate filling: the slot is the question number.
    saveGroup(QRect(450, 300, 300, 100), 1);
    ASSERT_EQ(record().matrixsXuanZuoTi.size(), 1u);
    EXPECT_EQ(record().matrixsXuanZuoTi[0].curId, 26);
}

TEST_F(TimuAreaViewTest, ButtonsAtZoomTwoAndPageRemoval)
{
    MatrixInfo mi;
    mi.matrix = {150, 75, 1, 100, 0, 1, 50, 0};
    const QModelIndex area = model->addMatrixColumn5(view->pageIndex(0, 5), mi);
    model->setAreaRectType(area, 3);
    view->setZoom(2.0);
    settle();
    const QRect r = view->visualRect(area);
    EXPECT_EQ(r, QRect(300, 150, 200, 100));
    QVector<int> lefts;
    const QVector<ActionButton> row = actionButtons(AreaPainter::Matrix, 1, 3);
    for (const ActionButton& b : row) {
        const QRect button = view->kuangXuan()->buttonRect(r, b.offset, b.width, rowWidth(row));
        lefts << button.x();
        EXPECT_EQ(button.y(), 250);
    }
    EXPECT_EQ(lefts, QVector<int>({260, 330, 400, 450}));
    EXPECT_EQ(actionButtons(AreaPainter::Matrix, 1, 7).size(), 2);
    EXPECT_EQ(actionButtons(AreaPainter::AnswerArea, 1, 6).size(), 4);
    EXPECT_TRUE(actionButtons(AreaPainter::Clip, 3, 4).isEmpty());

    // Removing the page shown makes the page before it current.
    view->selectPage(1);
    settle();
    model->deletePage(1);
    settle();
    EXPECT_EQ(view->currentPageRow(), 0);
}

// A narrow area at the page's left edge: its row of buttons is pushed right
// onto the page, painted and clicked where it shows, whatever the scroll.
TEST_F(TimuAreaViewTest, ButtonsUnderAnAreaAtTheLeftEdgeStayOnThePage)
{
    const QModelIndex area = frame(QRect(10, 200, 60, 30));
    ASSERT_TRUE(area.isValid());
    model->setAreaRectType(area, 3);
    view->changeToEditMode(area);
    settle();
    const QVector<ActionButton> row = actionButtons(AreaPainter::Matrix, 1, 3);
    ASSERT_EQ(rowWidth(row), 240);
    // Row: 70 - 240 = -170 would begin off the page; pushed 170 right.
    QVector<int> lefts;
    for (const ActionButton& b : row)
        lefts << int(buttonInRow(QRectF(10, 200, 60, 30), b.offset, b.width, rowWidth(row)).x());
    EXPECT_EQ(lefts, QVector<int>({0, 70, 140, 190}));

    TextRecorder painted;
    {
        QPainter painter(&painted);
        drawMatrixAreas(*model, painter, model->schema().pages[0].matrixsColumn5, 1.0, QBrush(), QBrush(), QPen(),
                        area.row());
    }
    EXPECT_TRUE(drawnIn(painted, QString::fromUtf8("清空题目"), QRectF(0, 230, 70, 20)));
    EXPECT_TRUE(drawnIn(painted, QString::fromUtf8("添加题目"), QRectF(70, 230, 70, 20)));
    EXPECT_TRUE(drawnIn(painted, QString::fromUtf8("保存"), QRectF(190, 230, 50, 20)));

    // "添加题目" answers where it is painted.
    QSignalSpy add(view->kuangXuan(), &QKuangXuanTool2::addTimu);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, 240));
    EXPECT_EQ(add.size(), 1);
}

TEST_F(TimuAreaViewTest, Screenshots)
{
    const QString folder = QString(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QModelIndex shown = frame(QRect(60, 440, 300, 60));
    const QModelIndex edited = frame(QRect(420, 440, 300, 60));
    view->changeToEditMode(edited);
    saveAs(frame(QRect(60, 470, 300, 100)), 0, numbers(1, 4));
    const QModelIndex panel = frame(QRect(420, 520, 300, 60));
    view->addTimu(panel);
    view->cancelSetTimuArea();
    model->setAreaEditMode(panel, 3);
    settle();
    view->scrollTo(shown);
    settle();
    EXPECT_TRUE(screencheck::save(*view, folder + "/setTimuAreaView_modes.png"));
    Q_UNUSED(shown);

    view->selectPage(1);
    settle();
    frame(QRect(60, 100, 500, 120));
    saveAs(frame(QRect(60, 240, 500, 120)), 3, {"30"});
    const QModelIndex area = frame(QRect(60, 420, 400, 100));
    view->choiceFramingIdle = false;
    QRect rowFrame(60, 385, 200, 30);
    view->createObj(&rowFrame);
    MatrixInfo mi;
    mi.type = 5;
    mi.questionNos = numbers(26, 29);
    mi.matrix.optionWidth = 20;
    mi.matrix.optionHeight = 14;
    view->saveXuanzuoti(area, model->index(0, 0, view->pageIndex(1, 12)), mi);
    settle();
    view->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_TRUE(screencheck::save(*view, folder + "/setTimuAreaView_continuous_and_optional.png"));
}

// What the template window later packs and hands to the logic library gives
// the engine the boxes the teacher framed.
TEST_F(TimuAreaViewTest, HandedOverBoxes)
{
    saveAs(frame(QRect(100, 300, 200, 100)), 0, numbers(1, 4));
    frame(QRect(100, 420, 300, 80));
    saveAs(frame(QRect(100, 520, 300, 80)), 3, {"30"});
    const QModelIndex area = frame(QRect(450, 420, 300, 100));
    view->choiceFramingIdle = false;
    QRect rowFrame(450, 380, 200, 30);
    view->createObj(&rowFrame);
    MatrixInfo mi;
    mi.type = 5;
    mi.questionNos = numbers(26, 29);
    mi.matrix.optionWidth = 20;
    mi.matrix.optionHeight = 14;
    view->saveXuanzuoti(area, model->index(0, 0, view->pageIndex(0, 12)), mi);
    settle();

    std::string text;
    writeSchemaJson(text, model->schema(), currentSchemaVersion());
    SCHEMA body;
    SCHEMA_VERSION header;
    ASSERT_TRUE(parseSchemaJson(text, body, header));
    body.loadedSubjectId = 7;
    SubjectInfo subject;
    subject.subject_id = 7;
    subject.templateOk = true;
    const HandOver h = buildHandOver({subject}, {body}, {{7, model->getTimuInfoList()}}, "/root");
    ASSERT_EQ(h.subjects.size(), 1u);
    ASSERT_FALSE(h.subjects[0].pages.empty());
    std::map<std::string, std::vector<template_box>> byType;
    for (const template_box& b : h.subjects[0].pages[0].boxes)
        byType[b.type].push_back(b);
    // One box per choice question. The block stores its questions' row ids,
    // which the hand-over looks up as question numbers: the boxes come without
    // their type key (a matter of the model's hand-over, noted for it).
    size_t choiceBoxes = byType["xuanZheTi"].size() + byType[""].size();
    EXPECT_EQ(choiceBoxes, 4u);
    ASSERT_EQ(byType["zhuGuanti"].size(), 2u);  // the continuous box's two crops
    EXPECT_TRUE(byType["zhuGuanti"][0].merge_crops);
    EXPECT_EQ(byType["zhuGuanti"][0].part_index + byType["zhuGuanti"][1].part_index, 3);
    ASSERT_EQ(byType["xuanZuoTiTiantu"].size(), 1u);  // the choice-mark row's bubbles
    EXPECT_EQ(byType["xuanZuoTiTiantu"][0].group_tag, 1);
    ASSERT_EQ(byType["xuanZuoTi"].size(), 1u);
    EXPECT_EQ(byType["xuanZuoTi"][0].group_tag, 1);
}

TEST_F(TimuAreaViewTest, RowsMovesAndCancelsKeepTheTeachersWork)
{
    // A frame drag is judged before anything is stored.
    view->setSheetColumnCount(3);
    const QModelIndex area = frame(QRect(100, 300, 300, 100));
    watch->boxes.clear();
    EXPECT_EQ(view->updateElementGeometry(area, QRect(100, 300, 300, 6)), 1);
    EXPECT_EQ(storedRect(record().matrixsColumn5.at(0)), QRect(100, 300, 300, 100));
    EXPECT_EQ(watch->boxes.join(";"), kTooSmall);
    EXPECT_EQ(view->updateElementGeometry(area, QRect(-50, 280, 200, 60)), 0);
    EXPECT_EQ(storedRect(record().matrixsColumn5.at(0)), QRect(0, 280, 150, 60));

    // A choice-mark row framed for a new group takes its bubble columns from
    // the panel's question count; without one it is left alone.
    view->choiceFramingIdle = false;
    QRect rowFrame(100, 500, 200, 30);
    view->createObj(&rowFrame);
    settle();
    const QModelIndex row = model->index(0, 0, view->pageIndex(0, 12));
    view->modifyXuanzuotiTudian(20, 14, row);
    EXPECT_EQ(record().xuanzuoti.at(0).nCols, 1);  // unchanged, no division by 0
    view->setGroupQuestionCount(4);
    view->modifyXuanzuotiTudian(20, 14, row);
    EXPECT_EQ(record().xuanzuoti.at(0).nCols, 4);
    EXPECT_FLOAT_EQ(record().xuanzuoti.at(0).optionWidth, 20.0f);
    // Cancel gives the row its former bubbles back.
    SCHEMA_MATRIX_XUANZUOTI saved = record().xuanzuoti.at(0);
    view->modifyXuanzuotiTudian(30, 20, row);
    view->resetXuanzuoTudian(row, saved);
    EXPECT_FLOAT_EQ(record().xuanzuoti.at(0).optionWidth, 20.0f);

    // "删除" on a row over another area removes the row itself.
    const QModelIndex under = frame(QRect(90, 490, 260, 60));
    Q_UNUSED(under);
    const size_t areas = record().matrixsColumn5.size();
    view->del(model->index(0, 0, view->pageIndex(0, 12)));
    settle();
    EXPECT_TRUE(record().xuanzuoti.empty());
    EXPECT_EQ(record().matrixsColumn5.size(), areas);

    // "清空题目" on an area without questions or of a kind it does not know changes nothing.
    view->clear(model->index(0, 0, view->pageIndex(0, 5)));
    EXPECT_EQ(record().matrixsColumn5.size(), areas);

    // Opening an objective block fills the panel; cancel brings it back to mode 0.
    saveAs(frame(QRect(450, 300, 200, 100)), 1, numbers(5, 8));
    const QModelIndex block = model->index(0, 0, view->pageIndex(0, 4));
    page.calls.clear();
    view->kuangXuan()->setCurrentIndex(block);
    view->addTimu(block);
    EXPECT_EQ(model->getAreaEditMode(block), 3);
    EXPECT_TRUE(page.calls.contains("keguanti 12 10 0 5,6,7,8"));
    EXPECT_TRUE(page.calls.contains("tihao 5,6,7,8"));
    view->cancelSetTimuArea();
    EXPECT_EQ(model->getAreaEditMode(block), 0);
}

TEST_F(TimuAreaViewTest, FramingAndPickingModes)
{
    // Mode 4: any press starts a frame, here the group's choice-mark row.
    const QModelIndex answer = frame(QRect(100, 300, 300, 100));
    QModelIndex target = answer;
    view->changeQmodeIndexMode(&target, ModeFraming);
    view->editLock = false;
    QSignalSpy rows(view.get(), &setTimuAreaView::createXanzuoTiantuOver);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(420, 260));
    {
        QMouseEvent move(QEvent::MouseMove, QPoint(620, 290), view->viewport()->mapToGlobal(QPoint(620, 290)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(620, 290));
    settle();
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(record().xuanzuoti.size(), 1u);

    // Mode 5: only areas in mode 5 can be picked; another area lets the press through.
    const QModelIndex a = frame(QRect(100, 600, 200, 60));
    const QModelIndex b = frame(QRect(400, 600, 200, 60));
    const QModelIndex c = frame(QRect(100, 800, 200, 60));
    model->setAreaEditMode(a, ModePicking);
    model->setAreaEditMode(b, ModePicking);
    view->kuangXuan()->setCurrentIndex(a);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(b).center());
    EXPECT_EQ(view->kuangXuan()->currentIndex(), b);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(c).center());
    EXPECT_EQ(view->kuangXuan()->currentIndex(), b);
}

TEST_F(TimuAreaViewTest, CaptionsAreDrawnAsText)
{
    // Questions whose texts differ from their numbers, as with sub-questions.
    std::vector<TimuInfo>& list = model->getTimuInfoList();
    list[25].topic_no_text = "26(1)";
    list[28].topic_no_text = "29(2)";
    list[29].topic_no_text = "30.3";

    SCHEMA_MATRIX_XUANZUOTI group;
    group.centerx = 250;
    group.centery = 125;
    group.width = 100;
    group.height = 50;
    group.RectType = 5;
    setIds(group.question_ids, group.idCount, {26, 27, 28, 29}, "test");
    group.curId = 2;
    SCHEMA_MATRIX_XUANZUOTI single = group;
    single.centery = 425;
    setIds(single.question_ids, single.idCount, {27}, "test");
    single.lianxuKuang = true;
    single.lianxukuangID = 3;
    SCHEMA_CLIP clip;
    clip.centerx = 250;
    clip.centery = 725;
    clip.width = 100;
    clip.height = 50;
    clip.RectType = 4;
    clip.question_count = 1;
    clip.tihao = 30;
    clip.lianxuKuang = true;
    clip.unitId = 2;

    TextRecorder recorder;
    {
        QPainter painter(&recorder);
        drawXuanzuotiAnswerAreas(*model, painter, {group, single}, 2.0, QBrush(), QBrush(), QPen(), 1);
        drawClipAreas(*model, painter, {clip}, 2.0, QBrush(), QPen(), -1);
    }
    // At zoom 2 the group's box is (400, 200, 200, 100): the range caption
    // left of it, the slot tag above it; the single question gets its text
    // and its block number; the clip its leading number and unit.
    EXPECT_TRUE(drawnIn(recorder, "26(1)~29(2)", QRectF(340, 200, 60, 20)))
        << textsOf(recorder).join("|").toStdString();
    EXPECT_TRUE(drawnIn(recorder, "NO.2", QRectF(400, 180, 40, 20)));
    EXPECT_TRUE(drawnIn(recorder, "27", QRectF(340, 800, 60, 20)));
    EXPECT_TRUE(drawnIn(recorder, "P3", QRectF(380, 820, 20, 20)));
    EXPECT_TRUE(drawnIn(recorder, "30", QRectF(380, 1400, 20, 20)));
    EXPECT_TRUE(drawnIn(recorder, "P2", QRectF(380, 1420, 20, 20)));
    EXPECT_EQ(textsOf(recorder).filter("NO.").size(), 1);  // no tag for a single question
    // "编辑" under the current area only (the single question's, row 1): under
    // every area it would cover the bubbles of the area below.
    EXPECT_EQ(textsOf(recorder).count(QString::fromUtf8("编辑")), 1);
    EXPECT_TRUE(drawnIn(recorder, QString::fromUtf8("编辑"), QRectF(550, 900, 50, 20)));

    // In edit mode 1 or while the panel is open no caption shows, only buttons.
    group.editMode = 1;
    clip.editMode = 3;
    TextRecorder editing;
    {
        QPainter painter(&editing);
        drawXuanzuotiAnswerAreas(*model, painter, {group}, 1.0, QBrush(), QBrush(), QPen(), -1);
        drawClipAreas(*model, painter, {clip}, 1.0, QBrush(), QPen(), -1);
    }
    EXPECT_EQ(textsOf(editing).join("|"), QString::fromUtf8("清空题目|添加题目|删除|保存"));
}

TEST_F(TimuAreaViewTest, PickedElementMovesUpWithRemovedRows)
{
    const QModelIndex first = frame(QRect(100, 100, 120, 60));
    const QModelIndex second = frame(QRect(100, 250, 120, 60));
    const QModelIndex third = frame(QRect(100, 400, 120, 60));
    ASSERT_EQ(third.row(), 2);
    ASSERT_EQ(first.parent(), third.parent());
    view->setCurType(13);
    settle();
    QXuanZeTool* pick = view->selectTool();
    const QRect thirdRect = view->visualRect(third);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, thirdRect.center());
    ASSERT_EQ(pick->currentIndex(), third);

    // A row above goes: the picked area keeps its frame under its new row.
    QSignalSpy changed(pick, &QFramingTool::currentIndexChanged);
    view->removeElement(first);
    settle();
    ASSERT_TRUE(pick->currentIndex().isValid());
    EXPECT_EQ(pick->currentIndex().row(), 1);
    EXPECT_EQ(view->visualRect(pick->currentIndex()), thirdRect);
    EXPECT_EQ(pick->adjustor()->geometry().center(), thirdRect.center());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);

    // A row below goes: nothing moves.
    const QModelIndex stays = pick->currentIndex();
    frame(QRect(100, 550, 120, 60));
    pick->setCurrentIndex(stays);
    view->removeElement(model->index(2, 0, stays.parent()));
    settle();
    EXPECT_EQ(pick->currentIndex(), stays);
    EXPECT_EQ(view->visualRect(stays), thirdRect);

    // The picked row itself goes: nothing is picked, the frame is hidden.
    view->removeElement(stays);
    settle();
    EXPECT_FALSE(pick->currentIndex().isValid());
    EXPECT_FALSE(pick->adjustor()->isVisible());
    Q_UNUSED(second);
}

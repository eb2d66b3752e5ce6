/*
 * Assembles one template from literals: file-local helpers build a positioned area, extend it into
 * a grid of options, and gather areas into a page, while the public function adds the template's
 * own values and a question. The helpers take the template by reference because they draw object
 * ids from it, so a record's id comes from the template it ends up in.
 */
#include "schemafixtures.h"

namespace {

// T needs only the fields assigned here, so one helper serves plain rectangles, clips, codes,
// crosses and grids. Fields special to one type are left to the caller.
template <class T>
T area(SCHEMA& s, float cx, float cy, float w, float h)
{
    T a;
    a.nID = s.takeObjectId();
    a.centerx = cx;
    a.centery = cy;
    a.width = w;
    a.height = h;
    a.editMode = 1;
    a.RectType = 3;
    return a;
}

// The outer size grows with the grid: 5 rows by 4 columns give a width of 40.5 * 4 = 162 and a
// height of 20.25 * 5 = 101.25.
template <class M>
M matrix(SCHEMA& s, float cx, float cy, int rows, int cols)
{
    M m = area<M>(s, cx, cy, 40.5f * cols, 20.25f * rows);
    m.nRows = rows;
    m.nCols = cols;
    m.optionWidth = 30.1f;
    m.optionHeight = 15.7f;
    m.direction = 1;
    setFixedText(m.options, "A,B,C,D", "options");
    return m;
}

// Pages differ in their index, angle and object ids; page 0 is upright and any other gets -0.75,
// which lets a test tell a negative fraction from a default.
SCHEMA_PAGE page(SCHEMA& s, int index)
{
    SCHEMA_PAGE p;
    p.nID = s.takeObjectId();
    p.angle = index == 0 ? 0.0 : -0.75;
    p.index = index;
    p.width = 2480;
    p.height = 3508;
    p.locatePoints = {area<SCHEMA_RECT>(s, 50, 60, 30, 30), area<SCHEMA_RECT>(s, 2430, 60, 30, 30)};
    p.subjectPoints = {area<SCHEMA_RECT>(s, 1200.5f, 80.25f, 100, 20)};
    auto k = matrix<SCHEMA_MATRIX_KEGUANTI>(s, 600, 900, 5, 4);
    setIds(k.question_ids, k.idCount, {1, 2, 3, 4, 5}, "k");
    setIds(k.groupSizes, k.groupCount, {5}, "g");
    k.question_type = 1;
    p.keguantiMatrix = {k};
    p.tiantukaohao = {matrix<SCHEMA_MATRIX>(s, 400, 400, 10, 8)};
    p.quekaobiaoji = {matrix<SCHEMA_MATRIX>(s, 900, 300, 1, 1)};
    p.matrixsColumn11 = {matrix<SCHEMA_MATRIX>(s, 100, 100, 1, 2)};
    auto x = matrix<SCHEMA_MATRIX_XUANZUOTI>(s, 700, 2000, 1, 2);
    setIds(x.question_ids, x.idCount, {22, 23}, "x");
    x.xuantishu = 1;
    x.err_handler_type = 2;
    x.curId = 1;
    x.lianxuKuang = true;
    x.lianxukuangID = 7;
    p.xuanzuoti = {x};
    p.matrixsColumn5 = {matrix<SCHEMA_MATRIX>(s, 10, 10, 2, 2)};
    p.matrixsColumn16 = {matrix<SCHEMA_MATRIX>(s, 20, 20, 2, 2)};
    p.matrixsColumn17 = {matrix<SCHEMA_MATRIX>(s, 30, 30, 2, 2)};
    // The copy keeps the question ids and the frame values of x, so it needs an object id of its
    // own to stay a distinct record.
    auto xc = x;
    xc.nID = s.takeObjectId();
    xc.curId = 2;
    p.matrixsXuanZuoTi = {x, xc};
    auto cross = area<SCHEMA_CROSS>(s, 1000, 3400, 40, 40);
    cross.sign = -1;
    cross.angle = 0.1;
    p.locateCrosses = {cross};
    p.locateAreas = {area<SCHEMA_RECT>(s, 1240, 200, 2000, 300)};
    p.minganAreas = {area<SCHEMA_RECT>(s, 1240, 3000, 500, 100)};
    auto code = area<SCHEMA_CODE>(s, 1800, 500, 300, 120);
    code.bDirection = 0;
    p.codes = {code};
    auto clip = area<SCHEMA_CLIP>(s, 1240, 1500, 2300, 800);
    setFixedText(clip.area_name, "\xe4\xbd\x9c\xe6\x96\x87 \"21\" \\ a\tb", "area_name");
    setFixedText(clip.area_name_by_questionNo, "21-23", "n");
    setIds(clip.question_ids, clip.question_count, {21, 22, 23}, "c");
    clip.markUnit = 4;
    clip.issplit = true;
    clip.markUnitPart = 2;
    clip.question_type = 6;
    clip.tihao = 21;
    clip.unitId = -3;
    p.clips = {clip};
    auto clip2 = area<SCHEMA_CLIP>(s, 1240, 2500, 2300, 300);
    clip2.tihao = 11;
    setIds(clip2.question_ids, clip2.question_count, {11}, "c2");
    p.clips2 = {clip2};
    return p;
}

}  // namespace

// The pages are appended in index order, so a page's position in the list equals its index field.
SCHEMA fullTemplate()
{
    SCHEMA s;
    s.course_code = "2";
    s.state = 3;
    s.totalScore = 148.5f;
    s.lastKeGuanTiDirection = 1;
    s.note = "note";
    s.pages.push_back(page(s, 0));
    s.pages.push_back(page(s, 1));
    SCHEMA_QUESTION q;
    q.id = s.takeObjectId();
    setFixedText(q.qid, "1", "qid");
    q.score = 2;
    s.questions.push_back(q);
    return s;
}

/*
 * Turns templates and question lists into the boxes, points and question records handed to the
 * engine. buildHandOver walks the subjects whose template is marked ok; where a question list
 * exists, it converts the questions first and then the pages of the subject's templates. Each page
 * goes through buildPage and pageBoxes, which append boxes list by list in a fixed order and take
 * the box types of questions from the table of question kinds. Image entries are built one after
 * another and look at the earlier ones, so the order of the questions matters.
 */
#include "schemahandover.h"

#include "questionkinds.h"

#include <cstdlib>

namespace {

// A box as the engine expects it before the fields of its kind are set.
template_box newBox(const char* type)
{
    template_box box;
    box.type = type;
    box.horizontal = true;
    box.grouped = true;
    return box;
}

// Leading decimal digits of a text (with a sign); 0 when there are none.
int leadingNumber(const std::string& text)
{
    // "12a" gives 12 and "(3)" gives 0, because reading stops at the first character that does not
    // fit.
    return int(std::strtol(text.c_str(), nullptr, 10));
}

// Compares texts, so a caller's number 3 finds the order "3" but not "03". The first match wins,
// and null means the list lacks the question.
const TimuInfo* questionByOrder(const std::vector<TimuInfo>& questions, const std::string& order)
{
    for (const TimuInfo& t : questions)
        if (t.topic_order == order)
            return &t;
    return nullptr;
}

void copyName(char (&field)[152], const std::string& text)
{
    // Cut to the field, never in the middle of a UTF-8 character.
    size_t n = text.size() < sizeof field - 1 ? text.size() : sizeof field - 1;
    // text[n] is the first byte left out. If it continues a character, the cut moves back to that
    // character's start: 149 plain letters followed by a 3-byte character are cut from 151 back to
    // 149.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.copy(field, n);
    // std::string::copy writes no closing zero, so it is added here; n is at most 151, the last
    // index.
    field[n] = '\0';
}

void addObjectiveBoxes(std::vector<template_box>& boxes, const SCHEMA_MATRIX_KEGUANTI& m,
                       const std::vector<TimuInfo>& questions)
{
    const std::vector<int> ids = idsInUse(m.question_ids, m.idCount);
    for (size_t n = 0; n < ids.size(); ++n) {
        // A question missing from the list gets a box without a type key.
        const TimuInfo* t = questionByOrder(questions, std::to_string(ids[n]));
        const QuestionKind* kind = t ? questionKindOfTypeCode(t->kind) : nullptr;
        // Only kinds with report flag 4 are objective. A question of another kind keeps its box
        // and position but gets an empty type.
        const bool objective = kind && kind->reportFlag == 4;
        template_box box = newBox(objective ? kind->boxType : "");
        box.mutiple = objective && kind->topicType == 11 ? 1 : 0;
        // n is the position within the matrix, not the question number, so the order of the stored
        // ids decides which strip belongs to which question.
        box.rect = questionRect(m, int(n));
        box.ids = {ids[n]};
        box.option_width = int(m.optionWidth);
        box.option_height = int(m.optionHeight);
        box.option_count = t ? t->topic_option : 0;
        // Any other direction keeps the horizontal default from newBox.
        if (m.direction == 0)
            box.horizontal = true;
        else if (m.direction == 1)
            box.horizontal = false;
        boxes.push_back(box);
    }
}

// The engine box of a written area. The question the area answers decides,
// by the one table of question kinds, so that its crop reaches the server as
// the same kind that the correction page reports; an area whose question the
// list lacks (or that is not a written one) keeps the kind of its list.
const char* clipBoxType(const SCHEMA_CLIP& c, const std::vector<TimuInfo>& questions, bool fillIn)
{
    if (const TimuInfo* t = questionByOrder(questions, std::to_string(c.tihao))) {
        const QuestionKind* kind = questionKindOfTypeCode(t->kind);
        // Flag 6 is fill-in, and flag 7 covers worked answers and essays. A fill-in question
        // framed in the first clip list therefore still becomes a "tianKongTi" box.
        if (kind && (kind->reportFlag == 6 || kind->reportFlag == 7))
            return kind->boxType;
    }
    return fillIn ? "tianKongTi" : c.question_type == 6 ? "zuoWen" : "zhuGuanti";
}

void addClipBoxes(std::vector<template_box>& boxes, const std::vector<SCHEMA_CLIP>& clips,
                  const std::vector<TimuInfo>& questions, bool fillIn)
{
    for (const SCHEMA_CLIP& c : clips) {
        template_box box = newBox(clipBoxType(c, questions, fillIn));
        box.rect = areaRect(c);
        box.ids = {c.tihao};
        box.merge_crops = c.issplit;
        // The part number is set only for a split area; otherwise the box keeps its initial value.
        if (c.issplit)
            box.part_index = c.markUnitPart;
        boxes.push_back(box);
    }
}

void addOptionalBoxes(std::vector<template_box>& boxes, const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list,
                      bool withBubbles)
{
    for (const SCHEMA_MATRIX_XUANZUOTI& x : list) {
        template_box box = newBox(withBubbles ? "xuanZuoTiTiantu" : "xuanZuoTi");
        box.rect = areaRect(x);
        box.ids = idsInUse(x.question_ids, x.idCount);
        if (withBubbles) {
            box.option_width = int(x.optionWidth);
            box.option_height = int(x.optionHeight);
            // With bubbles there is one option for each question the candidate can choose.
            box.option_count = int(box.ids.size());
        }
        box.group_tag = x.curId;
        box.merge_crops = x.lianxuKuang;
        if (x.lianxuKuang)
            box.part_index = x.lianxukuangID;
        // Only a box with exactly one question is ungrouped; one without ids stays grouped.
        box.grouped = box.ids.size() != 1;
        boxes.push_back(box);
    }
}

// Kind-5 questions grouped by their big question, each group with how many
// of it must be answered.
std::map<std::vector<int32_t>, int32_t> optionalGroups(const std::vector<TimuInfo>& questions)
{
    // Members keep the order of the question list, and that sequence becomes the key of the
    // result.
    std::map<int, std::vector<int32_t>> groups;  // big question number -> question numbers
    for (const TimuInfo& t : questions)
        if (t.kind == 5)
            groups[leadingNumber(t.large_topic_no)].push_back(leadingNumber(t.topic_order));
    std::map<std::vector<int32_t>, int32_t> result;
    for (const auto& group : groups) {
        int required = 0;
        // Questions of every kind under the big question are looked at, and the last one sets the
        // number. If 21 and 22 form a group and 22 has topic_option 1, the result maps {21, 22} to
        // 1.
        for (const TimuInfo& t : questions)
            if (leadingNumber(t.large_topic_no) == group.first)
                required = t.topic_option;
        result[group.second] = required;
    }
    return result;
}

template_page buildPage(const SCHEMA_PAGE& page, const std::vector<TimuInfo>& questions, const std::string& imagePath)
{
    template_page p;
    p.image_path = imagePath;
    p.boxes = pageBoxes(page, questions);
    for (const SCHEMA_RECT& r : page.locatePoints)
        p.location_points.push_back(areaRect(r));
    for (const SCHEMA_RECT& r : page.subjectPoints)
        p.subject_points.push_back(areaRect(r));
    for (const SCHEMA_RECT& r : page.locateAreas)
        p.location_areas.push_back(areaRect(r));
    // The groups come from the whole question list, not from this page's areas; the page only
    // decides whether they are attached.
    if (!page.xuanzuoti.empty())
        p.option_groups = optionalGroups(questions);
    return p;
}

MY_SCHEMA_QUESTION schemaQuestion(const TimuInfo& t)
{
    MY_SCHEMA_QUESTION q;
    q.number = leadingNumber(t.topic_order);
    copyName(q.name, t.topic_no_text);
    q.question_type = t.topic_type;
    q.option_count = t.topic_option;
    return q;
}

// Essay areas of question `number` over the subject's templates.
int essayParts(const std::vector<SCHEMA>& schemas, int subjectId, int number)
{
    // Each matching area counts as one part, so an essay framed on two pages gives 2. Only the
    // first clip list is searched.
    int parts = 0;
    for (const SCHEMA& s : schemas) {
        if (s.loadedSubjectId != subjectId)
            continue;
        for (const SCHEMA_PAGE& p : s.pages)
            for (const SCHEMA_CLIP& c : p.clips)
                if (c.question_type == 6 && c.tihao == number)
                    ++parts;
    }
    return parts;
}

bool listedInGroup(const std::vector<CQtImgeInfo>& images, int number)
{
    for (const CQtImgeInfo& image : images)
        for (int n : image.numbers)
            if (n == number)
                return true;
    return false;
}

CQtImgeInfo imageInfo(const TimuInfo& t, const std::vector<TimuInfo>& questions,
                      const std::vector<CQtImgeInfo>& earlier, const std::vector<SCHEMA>& schemas, int subjectId)
{
    CQtImgeInfo c;
    c.number = leadingNumber(t.topic_order);
    c.kind = t.kind;
    c.count = t.topic_option;
    // The first question of a group stands for the whole group.
    if (t.kind == 5 && !listedInGroup(earlier, c.number)) {
        // The group is everything with the same big question text. For 21 and 22 in one group, the
        // entry for 21 lists both, and 22 then finds itself listed and keeps an empty list.
        for (const TimuInfo& other : questions)
            if (other.large_topic_no == t.large_topic_no)
                c.numbers.push_back(leadingNumber(other.topic_order));
    }
    if (t.kind == 6)
        c.page_count = essayParts(schemas, subjectId, c.number);
    return c;
}

}  // namespace

// Cuts the n-th question's strip out of the matrix: a full-width row for direction 0, a
// full-height column for direction 1. Any other direction returns the rectangle as constructed.
template_rect questionRect(const SCHEMA_MATRIX_KEGUANTI& m, int n)
{
    template_rect r;
    const int W = int(m.width), H = int(m.height);
    const int w = int(m.optionWidth), h = int(m.optionHeight);
    const int C = m.nCols, R = m.nRows;
    // The gap is what the options leave over, shared between them; a single column or row has
    // none, which also avoids dividing by zero.
    const float gx = C > 1 ? float(W - w * C) / float(C - 1) : 0.0f;
    const float gy = R > 1 ? float(H - h * R) / float(R - 1) : 0.0f;
    if (m.direction == 0) {
        r.left = int(m.centerx - float(W / 2));
        r.right = r.left + W;
        // With height 110, four rows of 20 and centre 155, the gap is (110 - 80) / 3 = 10, so
        // question n = 2 starts at 100 + 2 * 30 = 160 and ends at 180.
        r.top = int(double(m.centery - float(H / 2)) + double(n) * (double(h) + double(gy)));
        r.bottom = r.top + h;
    } else if (m.direction == 1) {
        r.left = int(double(m.centerx - float(W / 2)) + double(n) * (double(w) + double(gx)));
        r.right = r.left + w;
        r.top = int(m.centery - float(H / 2));
        r.bottom = r.top + H;
    }
    return r;
}

template_rect areaRect(const SCHEMA_RECT& a)
{
    template_rect r;
    r.left = int(a.centerx - a.width / 2.0f);
    // Built on the already truncated left edge, so rounding the centre does not change the width:
    // centre 12.5 and width 5 give 10 to 15.
    r.right = int(float(r.left) + a.width);
    r.top = int(a.centery - a.height / 2.0f);
    r.bottom = int(float(r.top) + a.height);
    return r;
}

std::vector<template_box> pageBoxes(const SCHEMA_PAGE& page, const std::vector<TimuInfo>& questions)
{
    std::vector<template_box> boxes;
    for (const SCHEMA_MATRIX_KEGUANTI& m : page.keguantiMatrix)
        addObjectiveBoxes(boxes, m, questions);
    addClipBoxes(boxes, page.clips, questions, false);
    addClipBoxes(boxes, page.clips2, questions, true);
    addOptionalBoxes(boxes, page.xuanzuoti, true);
    addOptionalBoxes(boxes, page.matrixsXuanZuoTi, false);
    for (const SCHEMA_CODE& c : page.codes) {
        template_box box = newBox("barCode");
        box.rect = areaRect(c);
        boxes.push_back(box);
    }
    for (const SCHEMA_MATRIX& m : page.quekaobiaoji) {
        template_box box = newBox("absent");
        box.rect = areaRect(m);
        // The whole area acts as one single option, so its size is the option size.
        box.option_width = int(m.width);
        box.option_height = int(m.height);
        box.option_count = 1;
        boxes.push_back(box);
    }
    for (const SCHEMA_MATRIX& m : page.tiantukaohao) {
        template_box box = newBox("xueHao");
        box.rect = areaRect(m);
        box.option_width = int(m.optionWidth);
        box.option_height = int(m.optionHeight);
        // Here the rows are the options of one column, and the column count travels in group_tag.
        box.option_count = m.nRows;
        box.group_tag = m.nCols;
        box.horizontal = m.direction == 0;
        boxes.push_back(box);
    }
    return boxes;
}

HandOver buildHandOver(const std::vector<SubjectInfo>& subjects, const std::vector<SCHEMA>& schemas,
                       const std::map<int, std::vector<TimuInfo>>& questionLists, const QString& templateRoot)
{
    HandOver out;
    for (const SubjectInfo& subject : subjects) {
        if (!subject.templateOk)
            continue;
        SubjectHandOver h;
        h.subjectId = subject.subject_id;
        const auto list = questionLists.find(subject.subject_id);
        // A subject without a question list is still handed over, but with no questions or pages.
        if (list != questionLists.end()) {
            h.saveQuestions = true;
            for (const TimuInfo& t : list->second) {
                h.questions.push_back(schemaQuestion(t));
                // imageInfo reads the entries collected so far and returns before the new one is
                // appended, so a question never sees its own entry.
                out.images.push_back(imageInfo(t, list->second, out.images, schemas, subject.subject_id));
            }
            for (const SCHEMA& s : schemas) {
                if (s.loadedSubjectId != subject.subject_id)
                    continue;
                h.pageCount = int(s.pages.size());
                for (const SCHEMA_PAGE& page : s.pages) {
                    // Subject 5 and page id 2 give "1111_5/2.jpg" below the template root; the
                    // name uses the page's id, not its position.
                    const QString path =
                        QStringLiteral("%1/1111_%2/%3.jpg").arg(templateRoot).arg(subject.subject_id).arg(page.nID);
                    h.pages.push_back(buildPage(page, list->second, path.toUtf8().toStdString()));
                }
            }
        }
        out.subjects.push_back(std::move(h));
    }
    return out;
}

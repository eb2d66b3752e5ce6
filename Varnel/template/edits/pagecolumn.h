#pragma once
// The columns of a page row of the template model (SchemaModel): each area
// column parents one list of the page's records; PageNumber to PageHeight,
// PageId and PageAngle are the page's own values. Unscoped inside a
// namespace, so that a column reads PageColumn::Clips and still compares
// with the int of an index's column.
namespace PageColumn {

enum : int {
    PageNumber = 0,  // the page's place in the template
    PageWidth = 1,   // the page image's size, pixels
    PageHeight = 2,
    LocatePoints = 3,      // locatePoints
    Objective = 4,         // keguantiMatrix: objective bubble blocks
    Unassigned = 5,        // matrixsColumn5: framed areas not yet tied to questions
    LocateCrosses = 6,     // locateCrosses
    LocateAreas = 7,       // locateAreas
    SensitiveAreas = 8,    // minganAreas
    NumberBubbles = 9,     // tiantukaohao: handwritten exam-number bubbles
    AbsentMarks = 10,      // quekaobiaoji
    PaperTypeMarks = 11,   // matrixsColumn11: A/B paper-type marks
    ChoiceRows = 12,       // xuanzuoti: the choice-mark rows of optional groups
    NumberCodes = 13,      // codes: exam-number bar codes
    Clips = 14,            // clips: subjective and essay areas
    FillIns = 15,          // clips2: fill-in areas
    Matrices16 = 16,       // matrixsColumn16
    Matrices17 = 17,       // matrixsColumn17
    OptionalAnswers = 18,  // matrixsXuanZuoTi: the answer areas of optional groups
    PageId = 19,           // the page's object id; an index of the page itself
    PageAngle = 20,
    SubjectPoints = 21,  // subjectPoints
};

}  // namespace PageColumn

#pragma once
// What the exam-number view asks of the step page that hosts it: the format
// dialog (arrangement, digits, bubble size), the width of the page list
// beside the view, and the type chooser for a framed or existing element.
// The page sets itself on the view (kaoHaoEditView::setStepPage); without a
// page the view changes the model only.
#include "matrixinfo.h"
#include "schemarecords.h"

#include <QModelIndex>

class KaohaoStepHooks {
public:
    virtual ~KaohaoStepHooks() = default;
    // Both flags set: show the format dialog filled with the four values
    // (arrangement 0 "纵向", 1 "横向"); otherwise hide it.
    virtual void showPropertyDlg(bool show, bool fill, int arrangement, int digits, int bubbleWidth,
                                 int bubbleHeight) = 0;
    virtual void setListWidth(int minimum, int maximum) = 0;
    // The block whose format is about to be set; the dialog bounds its
    // bubble size by the block's size.
    virtual void setPropertySize(const QModelIndex& index, const SCHEMA_MATRIX& block) = 0;
    // Opens the type chooser (0 handwritten bubbles, 1 bar code) without
    // waiting. For a new frame `element` is invalid and the answer goes to
    // kaoHaoEditView::selectKaohaoType; for an existing element it goes to
    // kaoHaoEditView::changeKaohaoType with that index.
    virtual void openTypeChooser(const MatrixInfo& block, int preselected, const QModelIndex& element) = 0;
};

#pragma once
// What a template edit tells the view that asked for it: whether the model
// changed, which element the view's box tool takes, and what to tell the
// teacher. The view acts on it (select, notice, close a panel); the edit
// itself never touches a widget.
#include <QModelIndex>
#include <QString>

struct EditResult {
    enum Outcome {
        Done,       // the gesture's change is in the model
        Unchanged,  // nothing to do (an empty or unknown target): no notice
        Refused,    // a rule refused it; the teacher's work stays as it was
    };
    Outcome outcome = Done;
    // When set, the box tool's current element becomes `select` (invalid:
    // none is current).
    bool selects = false;
    QModelIndex select;
    // A message for the teacher; empty for none.
    QString notice;

    bool done() const { return outcome == Done; }
    bool refused() const { return outcome == Refused; }

    static EditResult unchanged() { return {Unchanged, false, QModelIndex(), QString()}; }
    static EditResult refusal(const QString& why = QString()) { return {Refused, false, QModelIndex(), why}; }
    static EditResult selecting(const QModelIndex& index) { return {Done, true, index, QString()}; }
};

#pragma once
// Which subject a page builds its console for: the first record of the
// list with the model's current subject id, else the list's first record;
// null for an empty list, where the page builds no console.
#include "schemarecords.h"

#include <vector>

inline const SubjectInfo* consoleSubject(const std::vector<SubjectInfo>& subjects, int currentId)
{
    for (const SubjectInfo& subject : subjects) {
        if (subject.subject_id == currentId)
            return &subject;
    }
    return subjects.empty() ? nullptr : &subjects.front();
}

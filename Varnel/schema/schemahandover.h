#pragma once
// The conversion of the model's loaded templates and question lists into the
// records the logic library takes: per subject the answer standard
// (MY_SCHEMA_QUESTION) and the template pages as the engine reads them
// (template_page with its template_box entries), and for the whole exam the
// image files each recognised paper must hold (CQtImgeInfo).
#include "schemarecords.h"
#include "storerecords.h"

#include <QString>

#include <map>
#include <vector>

struct SubjectHandOver {
    int subjectId = 0;
    bool saveQuestions = false;  // the subject has a question list to save
    std::vector<MY_SCHEMA_QUESTION> questions;
    MY_MATCHER_TASK pages;
    int pageCount = 0;  // pages of the subject's last template
};

struct HandOver {
    std::vector<SubjectHandOver> subjects;  // the subjects whose template loaded, in list order
    std::vector<CQtImgeInfo> images;        // every such subject's questions, in order
};

// Only subjects with templateOk take part. Page image paths are
// "<templateRoot>/1111_<subject>/<page nID>.jpg".
HandOver buildHandOver(const std::vector<SubjectInfo>& subjects, const std::vector<SCHEMA>& schemas,
                       const std::map<int, std::vector<TimuInfo>>& questionLists, const QString& templateRoot);

// The boxes of one page in hand-over order, with the subject's question list
// giving each objective question its kind and option count.
std::vector<template_box> pageBoxes(const SCHEMA_PAGE& page, const std::vector<TimuInfo>& questions);

// The box of question n (from 0) of an objective matrix: one bubble row (or
// column) cut out of the matrix rectangle.
template_rect questionRect(const SCHEMA_MATRIX_KEGUANTI& matrix, int n);
// Any other area's rectangle.
template_rect areaRect(const SCHEMA_RECT& area);

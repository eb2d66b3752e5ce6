#pragma once
// The crops every recognised paper of the road's sheets holds, as the logic
// library is told them with the template: one per fill-in, subjective and
// essay question, and with `optionalGroup` one for the optional pair (of the
// question answered).
#include "sheetgen.h"
#include "storerecords.h"

#include <vector>

namespace scanroad {

inline std::vector<CQtImgeInfo> writtenCrops(const std::vector<sheetgen::template_sheet>& sheets,
                                             bool optionalGroup = true)
{
    std::vector<CQtImgeInfo> crops;
    for (const sheetgen::template_sheet& sheet : sheets) {
        for (const std::vector<int>* ids :
             {&sheet.questions.fill_in, &sheet.questions.subjective, &sheet.questions.essay})
            for (int id : *ids) {
                CQtImgeInfo info;
                info.number = id;
                info.kind = 3;
                crops.push_back(info);
            }
        if (optionalGroup && !sheet.questions.optional.empty()) {
            CQtImgeInfo group;
            group.kind = 5;
            group.count = 1;
            group.numbers = sheet.questions.optional;
            crops.push_back(group);
        }
    }
    return crops;
}

}  // namespace scanroad

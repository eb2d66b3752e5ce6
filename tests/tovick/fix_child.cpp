// A helper process for the fix crash test: a teacher's fixes on a seeded
// store, one per paper, until it is killed or done.
//
//   fix_child <program folder> <root> <subject> <kinds> [<step> <n>]
//
// <kinds> is a comma-separated list of the fix kinds the test seeds (each
// paper names its kind in paper_code): update, replace, answers, subject,
// fill, accept, conflict, reupload, merge. With <step> and <n> the process
// kills itself right after the n-th time the store reaches that step ("fix
// committed": a paper is settled and its batch not yet reopened; "merge
// inserted": a merged paper is written and its papers not yet deleted).
// It touches <program folder>/ready once the store is open. Exit 0 when
// every fix returned its success, 1 otherwise, 2 on bad arguments.
#include "store/databaseholdermanager.h"

#include "platform/system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Seeded {
    int id;
    std::string kind;
    std::string code;
    std::string studentId;
};

std::set<std::string> splitKinds(const std::string& text)
{
    std::set<std::string> kinds;
    std::stringstream in(text);
    for (std::string kind; std::getline(in, kind, ',');)
        kinds.insert(kind);
    return kinds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 7)
        return 2;
    platform::setProgramFolder(argv[1]);
    CDataBaseHolderManager manager;
    manager.setRootFolder(argv[2]);
    if (manager.init() != 0)
        return 1;
    const int subject = std::atoi(argv[3]);
    const std::set<std::string> kinds = splitKinds(argv[4]);
    if (argc == 7) {
        const std::string dieAt = argv[5];
        const int nth = std::atoi(argv[6]);
        manager.setStepHookForTest([dieAt, nth, seen = 0](const char* step) mutable {
            if (dieAt == step && ++seen == nth)
                std::raise(SIGKILL);
        });
    }
    CDataBaseHolder* holder = manager.getOrOpenDataBaseHolder(subject);
    if (!holder)
        return 1;
    std::vector<Seeded> papers;
    {
        std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
        CppSQLite3Query q = holder->getDB()->execQuery(
            "select student_paper_id, paper_code, student_code, student_id from student_paper "
            "order by student_paper_id");
        for (; !q.eof(); q.nextRow())
            papers.push_back({q.getIntField(0), q.getStringField(1), q.getStringField(2), q.getStringField(3)});
    }
    std::ofstream(std::string(argv[1]) + "/ready") << "ready";

    int failures = 0;
    auto check = [&](const Seeded& p, int result) {
        if (result != 0) {
            std::fprintf(stderr, "fix_child: %s of paper %d returned %d\n", p.kind.c_str(), p.id, result);
            ++failures;
        }
    };
    for (size_t i = 0; i < papers.size(); ++i) {
        const Seeded& p = papers[i];
        if (!kinds.count(p.kind.substr(0, p.kind.find(':'))))
            continue;
        if (p.kind == "update") {
            const std::string id = std::to_string(p.id);
            check(p, manager.UpdatePaperStudent(subject, p.id, "su" + id, "CU" + id, "学生" + id, 1, "一班"));
        } else if (p.kind == "replace") {
            check(p, manager.ReplacePaperStudent(subject, p.id, p.code, 0));
        } else if (p.kind == "answers") {
            check(p, manager.setKeGuantiAnswerResultByPaperID(subject, p.id, {KEGUANTI_INFO{"1", "", "B", 4, 1}}));
        } else if (p.kind == "subject") {
            check(p, manager.deleteSubjectError(subject, p.id));
        } else if (p.kind == "fill") {
            check(p, manager.deleteUnAnswerError(subject, p.id));
        } else if (p.kind == "accept") {
            check(p, manager.setSussecssStudent(subject, p.id));
        } else if (p.kind == "reupload") {
            check(p, manager.reUploadPaperImg(subject, p.id));
        } else if (p.kind == "conflict:keep" && i + 1 < papers.size()) {
            // The paper after it is its twin, which the teacher deletes.
            std::vector<int> keep{p.id}, remove{papers[i + 1].id};
            check(p, manager.conflictPaperDo(subject, keep, remove));
        } else if (p.kind == "merge:first" && i + 1 < papers.size()) {
            const std::string id = std::to_string(p.id);
            check(p,
                  manager.mergePapersToStudent(subject, {p.id, papers[i + 1].id}, "sm" + id, "CM" + id, "学生" + id,
                                               "一班"));
        }
    }
    return failures == 0 ? 0 : 1;
}

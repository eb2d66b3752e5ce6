// The page's side of a commit: it hands the open paper to its commit service
// and shows what the service reports. Each report names the row of the paper
// it belongs to, so opening another paper meanwhile changes nothing of the
// outcome.
#include "manualshibieyichang.h"

#include "backyichangitem.h"
#include "correctioncommitter.h"

#include <QToolButton>

void manualshibieyichang::setCommitter(CorrectionCommitter* service)
{
    if (committer)
        committer->disconnect(this);
    committer = service;
    if (!committer)
        return;
    connect(committer, &CorrectionCommitter::finished, this, &manualshibieyichang::endCommit);
    connect(committer, &CorrectionCommitter::notice, this, &manualshibieyichang::tell);
    connect(committer, &CorrectionCommitter::handled, this, [this](int row) {
        if (backYichangItem* item = paperRow(row))
            item->setHandled(true);
    });
}

bool manualshibieyichang::commit()
{
    if (!committer || curPaper < 0 || curPaper >= int(papers.size()))
        return false;
    if (!committer->start(curPaper, *papers[curPaper], *paperTimus[curPaper]))
        return false;
    form.toolButton_commit->setEnabled(false);
    return true;
}

void manualshibieyichang::endCommit()
{
    form.toolButton_commit->setEnabled(true);
}

/*
 * Shows how many blocks share the edited block's question number, with one numbered square for
 * each. showBlocks finds the edited clip through the index and its parent, then walks the clip
 * lists of the pages in order and rebuilds the squares from scratch on each call. The model's
 * lists are only read.
 */
#include "lianxukuangcontent.h"

#include "pagecolumn.h"
#include "schemamodel.h"
#include "ui_lianxukuangcontent.h"

#include <QLabel>

namespace {
const char kSquare[] = "border:1px solid black;qproperty-alignment: 'AlignCenter | AlignCenter';";
const char kCurrentSquare[] =
    "border:1px solid black;qproperty-alignment: 'AlignCenter | AlignCenter';background-color:rgb(21,188,131);"
    "color:white;";
}  // namespace

lianxuKuangContent::lianxuKuangContent(QWidget* parent) : QWidget(parent), ui(new Ui::lianxuKuangContent)
{
    ui->setupUi(this);
}

lianxuKuangContent::~lianxuKuangContent()
{
    delete ui;
}

QString lianxuKuangContent::summary() const
{
    return ui->label->text();
}

void lianxuKuangContent::showBlocks(const QModelIndex* index, SchemaModel* model)
{
    qDeleteAll(blocks);
    blocks.clear();
    if (!index || !index->isValid() || !model)
        return;
    // The parent index stands for a whole list and its column tells which kind; the row of the
    // index itself is the place in that list.
    const QModelIndex parent = index->parent();
    if (parent.column() != PageColumn::Clips && parent.column() != PageColumn::FillIns)
        return;
    auto* list = static_cast<std::vector<SCHEMA_CLIP>*>(model->data(parent).value<void*>());
    if (!list || index->row() < 0 || size_t(index->row()) >= list->size())
        return;
    const SCHEMA_CLIP edited = (*list)[size_t(index->row())];
    if (!edited.lianxuKuang)
        return;
    int n = 0;
    const int pages = int(model->schema().pages.size());
    for (int p = 0; p < pages; ++p) {
        const QModelIndex clipsIndex = model->createKindIndex(p, PageColumn::Clips, 1);
        auto* clips = static_cast<std::vector<SCHEMA_CLIP>*>(model->data(clipsIndex).value<void*>());
        if (!clips)
            continue;
        for (const SCHEMA_CLIP& r : *clips) {
            if (r.tihao != edited.tihao)
                continue;
            // Numbering runs on across pages, so two blocks on the first page and one on the next
            // give 1, 2 and 3.
            ++n;
            auto* square = new QLabel(ui->widget_fenkuai);
            blocks << square;
            square->setText(QString::number(n));
            // Squares are 30 wide with a step of 32, leaving 2 pixels between them: square 3
            // starts at 32 * 2 + 10 = 74.
            square->setGeometry(32 * (n - 1) + 10, 0, 30, 30);
            square->setStyleSheet(QString::fromUtf8(r.unitId == edited.unitId ? kCurrentSquare : kSquare));
            // A child added to a parent already on screen stays hidden until it is shown
            // explicitly.
            square->show();
        }
    }
    ui->label->setText(QString::fromUtf8("已为第%1题设置了%2个分块").arg(edited.tihao).arg(n));
}

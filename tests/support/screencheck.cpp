#include "screencheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace screencheck {
namespace {

// Less than this share of the picture apart from its commonest colour, and
// nothing is drawn on it.
constexpr double kLeastDrawnShare = 0.002;
// Text overflowing its room by no more than this is not seen as cut
// (rounding of font metrics and anti-aliased edges).
constexpr int kSlack = 1;

QString describe(const QWidget& w)
{
    QString name = QString::fromLatin1(w.metaObject()->className());
    if (!w.objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(w.objectName());
    return name;
}

QString quoted(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > 30)
        text = text.left(30) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(text);
}

bool blank(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
    }
    qint64 commonest = 0;
    for (qint64 c : counts)
        commonest = std::max(commonest, c);
    const qint64 all = qint64(image.width()) * image.height();
    return all == 0 || double(all - commonest) < kLeastDrawnShare * double(all);
}

// Whether a label was handed a picture, loaded or not (the by-value overload
// cannot tell a picture that did not load from none).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
const QPixmap* pictureOf(const QLabel& label)
{
    return label.pixmap();
}
QT_WARNING_POP

bool shown(const QWidget& w, const QWidget& form)
{
    return &w == &form || w.isVisibleTo(&form);
}

// Every widget of the form that is shown, the form first.
QList<const QWidget*> shownWidgets(const QWidget& form)
{
    QList<const QWidget*> all{&form};
    for (const QWidget* w : form.findChildren<QWidget*>())
        if (shown(*w, form) && w->width() > 0 && w->height() > 0)
            all << w;
    return all;
}

// The pictures a style sheet names, as Qt would open them.
QStringList namedPictures(const QString& sheet)
{
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*["']?([^"')]+?)["']?\s*\))"));
    QStringList paths;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        QString path = it.next().captured(1).trimmed();
        if (path.startsWith(QLatin1String("qrc:")))
            path = path.mid(3);
        paths << path;
    }
    return paths;
}

bool loads(const QString& path)
{
    static QHash<QString, bool> known;
    auto it = known.find(path);
    if (it == known.end())
        it = known.insert(path, !QImage(path).isNull());
    return *it;
}

// The style sheets that reach w: its own, its ancestors' and the application's.
QString sheetsOver(const QWidget& w)
{
    QString sheets = qApp->styleSheet();
    for (const QWidget* p = &w; p; p = p->parentWidget())
        sheets += p->styleSheet();
    return sheets;
}

void checkPictures(const QWidget& form, QStringList& out)
{
    QStringList sheetsSeen;
    for (const QWidget* w = &form; w; w = w->parentWidget())
        sheetsSeen << w->styleSheet();
    sheetsSeen << qApp->styleSheet();
    for (const QString& path : namedPictures(sheetsSeen.join(QLatin1Char('\n'))))
        if (!loads(path))
            out << QStringLiteral("the style over %1 names %2, which does not load").arg(describe(form), path);

    for (const QWidget* w : shownWidgets(form)) {
        if (w != &form)
            for (const QString& path : namedPictures(w->styleSheet()))
                if (!loads(path))
                    out << QStringLiteral("%1's style names %2, which does not load").arg(describe(*w), path);
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (pictureOf(*label) && pictureOf(*label)->isNull())
                out << QStringLiteral("%1: its picture did not load").arg(describe(*w));
            continue;
        }
        // A plain button shows its text or its icon or a picture of its style.
        const QMetaObject* kind = w->metaObject();
        if (kind != &QPushButton::staticMetaObject && kind != &QToolButton::staticMetaObject)
            continue;
        const auto* button = static_cast<const QAbstractButton*>(w);
        if (button->text().isEmpty() && button->icon().isNull() && !sheetsOver(*w).contains(QLatin1String("url(")))
            out << QStringLiteral("%1 shows neither text nor picture").arg(describe(*w));
    }
}

bool richText(const QLabel& label)
{
    return label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// The top of a box of the given height aligned in room as Qt aligns text.
int alignedTop(const QRect& room, int height, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignBottom)
        return room.bottom() + 1 - height;
    if (alignment & Qt::AlignVCenter)
        return room.top() + (room.height() - height) / 2;
    return room.top();
}

// Whether the ink of text laid out in lines from boxTop, boxHeight high,
// leaves room. Lines are as high as their fonts' ascent and descent (of the
// fallback font that draws Chinese where the widget's font lacks it), which
// reach well beyond the glyphs: only the glyphs count.
bool inkLeaves(const QFont& font, const QRect& room, int boxTop, int boxHeight, QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1 << 20);
    layout.endLayout();
    const QRect ink = QFontMetrics(font).tightBoundingRect(text);
    const int inkTop = boxTop + int(std::ceil(line.ascent())) + ink.top();
    const int inkBottom = boxTop + boxHeight - int(std::ceil(line.descent())) + ink.bottom();
    // The boxes reported for Chinese glyphs reach past their strokes by up
    // to an eighth of the font's size.
    const int slack = std::max(kSlack, QFontInfo(font).pixelSize() / 8);
    return inkTop < room.top() - slack || inkBottom > room.bottom() + 1 + slack;
}

int alignedLeft(const QRect& room, int width, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return room.right() + 1 - width;
    if (alignment & Qt::AlignHCenter)
        return room.left() + (room.width() - width) / 2;
    return room.left();
}

// Text ends where its last glyph ends: spaces and empty lines after it take
// room but show nothing.
QString withoutTrailingSpace(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The height of the label's lines of text, laid out as the label does.
int linesHeight(const QLabel& label, const QRect& room, const QString& text)
{
    const QFontMetrics metrics(label.font());
    if (label.wordWrap())
        return metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text).height();
    return metrics.size(0, text).height();
}

// The ancestor (up to the form) whose left or right edge cuts through the
// given part of w, or none. Content scrolled out of a scroll area's view is
// not cut.
const QWidget* cutBy(const QWidget& w, QRect part, const QWidget& form)
{
    const QWidget* child = &w;
    for (const QWidget* p = w.parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) &&
            static_cast<const QAbstractScrollArea*>(p->parentWidget())->viewport() == p)
            return nullptr;
        part.translate(child->pos());
        const QRect kept = part.intersected(p->rect());
        if (kept.width() < part.width() - kSlack)
            return p;
        if (p == &form)
            break;
    }
    return nullptr;
}

void checkLabel(const QLabel& label, QStringList& out)
{
    if (label.text().isEmpty() || (pictureOf(label) && !pictureOf(label)->isNull()))
        return;
    const QRect room =
        label.contentsRect().marginsRemoved(QMargins(label.margin(), label.margin(), label.margin(), label.margin()));
    const QFontMetrics metrics(label.font());
    QString visibleText = withoutTrailingSpace(label.text());
    int boxHeight = 0, inkHeight = 0;
    if (richText(label)) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(label.font());
        doc.setHtml(label.text());
        visibleText = withoutTrailingSpace(doc.toPlainText());
        if (label.wordWrap())
            doc.setTextWidth(room.width());
        const int width = int(std::ceil(doc.idealWidth()));
        if (!label.wordWrap() && width > room.width() + kSlack) {
            out << QStringLiteral("%1 %2 is cut: its text needs %3 px, its width holds %4")
                       .arg(describe(label), quoted(visibleText))
                       .arg(width)
                       .arg(room.width());
            return;
        }
        boxHeight = inkHeight = int(std::ceil(doc.size().height()));
    } else {
        if (!label.wordWrap()) {
            // Each line is placed by its advance and shows its glyphs.
            for (const QString& line : label.text().split(QLatin1Char('\n'))) {
                if (line.trimmed().isEmpty())
                    continue;
                const int left = alignedLeft(room, metrics.horizontalAdvance(line), label.alignment());
                const QRect ink = metrics.tightBoundingRect(line);
                if (left + ink.left() < room.left() - kSlack || left + ink.right() + 1 > room.right() + 1 + kSlack) {
                    out << QStringLiteral("%1 %2 is cut: its text needs %3 px in %4 px %5, its width holds %6")
                               .arg(describe(label), quoted(line))
                               .arg(ink.right() + 1 - std::min(0, ink.left()))
                               .arg(QFontInfo(label.font()).pixelSize())
                               .arg(QFontInfo(label.font()).family())
                               .arg(room.width());
                    return;
                }
            }
        }
        boxHeight = linesHeight(label, room, label.text());
        inkHeight = linesHeight(label, room, visibleText);
        const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect shownPart = metrics.boundingRect(room, flags, visibleText).intersected(label.rect());
        if (const QWidget* edge = cutBy(label, shownPart, *label.window())) {
            out << QStringLiteral("%1 %2 is cut by the edge of %3")
                       .arg(describe(label), quoted(visibleText), describe(*edge));
            return;
        }
    }
    const int top = alignedTop(room, boxHeight, label.alignment());
    if (inkLeaves(label.font(), room, top, inkHeight, visibleText))
        out << QStringLiteral("%1 %2 is cut: its lines need %3 px of height, it holds %4")
                   .arg(describe(label), quoted(visibleText))
                   .arg(inkHeight)
                   .arg(room.height());
}

// The width a button's text and icon take beside each other (without the
// style's padding, so only a text that is surely cut is reported).
int buttonNeed(const QAbstractButton& button, const QString& text)
{
    const QFontMetrics metrics(button.font());
    int need = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        need = std::max(need, metrics.horizontalAdvance(line));
    const QStyle* style = button.style();
    if (qobject_cast<const QCheckBox*>(&button))
        return need + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button);
    if (qobject_cast<const QRadioButton*>(&button))
        return need + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &button);
    bool iconBeside = !button.icon().isNull();
    if (const auto* tool = qobject_cast<const QToolButton*>(&button))
        iconBeside = iconBeside && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    return iconBeside ? need + button.iconSize().width() : need;
}

void checkButton(const QAbstractButton& button, QStringList& out)
{
    if (button.text().isEmpty())
        return;
    // A button that paints the picture its text names shows no text.
    if (button.text().startsWith(QLatin1String(":/"))) {
        if (!loads(button.text()))
            out << QStringLiteral("%1 names %2, which does not load").arg(describe(button), button.text());
        return;
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&button))
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
    // "&&" shows as "&", a single "&" marks the shortcut and is not shown.
    QString text = button.text();
    text.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const int need = buttonNeed(button, text);
    const QRect room = button.contentsRect();
    const QFontMetrics metrics(button.font());
    const int height = metrics.size(0, text).height();
    if (need > room.width() + kSlack)
        out << QStringLiteral("%1 %2 is cut: its text needs %3 px, its width holds %4")
                   .arg(describe(button), quoted(text))
                   .arg(need)
                   .arg(room.width());
    else if (inkLeaves(button.font(), room, alignedTop(room, height, Qt::AlignVCenter), height, text))
        out << QStringLiteral("%1 %2 is cut: its lines need %3 px of height, it holds %4")
                   .arg(describe(button), quoted(text))
                   .arg(height)
                   .arg(room.height());
}

}  // namespace

QStringList faults(const QWidget& form, const QImage& picture)
{
    QStringList out;
    if (picture.isNull())
        return {QStringLiteral("%1 painted no picture").arg(describe(form))};
    if (blank(picture))
        out << QStringLiteral("%1 is blank: one colour over the picture").arg(describe(form));
    checkPictures(form, out);
    for (const QWidget* w : shownWidgets(form)) {
        if (const auto* label = qobject_cast<const QLabel*>(w))
            checkLabel(*label, out);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            checkButton(*button, out);
    }
    out.removeDuplicates();
    return out;
}

bool save(QWidget& form, const QString& path)
{
    // Laid out as the event loop lays a window out before it paints, and
    // nothing else run: texts changed just now are placed as shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return save(form, form.grab().toImage(), path);
}

bool save(const QWidget& form, const QImage& picture, const QString& path)
{
    bool ok = true;
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ok = false;
    }
    for (const QString& fault : faults(form, picture)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(fault));
        ok = false;
    }
    return ok;
}

}  // namespace screencheck

#include "platform/displayed_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace volmar {

QStringList DisplayedLines(const QPlainTextEdit& memo)
{
    QStringList lines;
    const QTextDocument* document = memo.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The text area lays its blocks out lazily; asking for a block's
        // bounding rectangle lays it out at the area's current width.
        layout->blockBoundingRect(block);
        const QString text = block.text();
        const QTextLayout* blockLayout = block.layout();
        const int count = blockLayout ? blockLayout->lineCount() : 0;
        if (count == 0) {
            // Not laid out: the separators still break the lines.
            lines << text.split(QChar::LineSeparator);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace volmar

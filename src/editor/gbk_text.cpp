/*
 * Converts between the library's byte text and Qt strings by way of the codec's UTF-8 routines,
 * and builds Qt-side text from catalogue entries. A line edit's byte limit is kept by a validator
 * that encodes the whole input again on each edit. dialogFilter reshapes catalogue filter entries
 * into the "description (patterns)" items, joined by ";;", that Qt file dialogs take.
 */
#include "editor/gbk_text.h"

#include "base/codec.h"
#include "frame/catalogue.h"

#include <QLineEdit>
#include <QStringList>
#include <QValidator>

namespace ovk {

namespace {

class LibraryBytesValidator : public QValidator {
public:
    LibraryBytesValidator(std::size_t limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    // Counts encoded bytes, not characters: with a limit of 4, two characters of two bytes each
    // are Acceptable, and a third makes the input Invalid, so the line edit refuses the keystroke.
    State validate(QString& input, int&) const override {
        return toGbk(input).size() <= limit_ ? Acceptable : Invalid;
    }

private:
    std::size_t limit_;
};

}  // namespace

QString fromGbk(std::string_view bytes) {
    return QString::fromStdString(gbkToUtf8(bytes));
}

std::string toGbk(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

void limitLibraryBytes(QLineEdit* edit, std::size_t limit) {
    // The edit is the validator's parent, so the validator is deleted together with it.
    edit->setValidator(new LibraryBytesValidator(limit, edit));
}

QString versionText() {
    return QStringLiteral("Version ") +
           QLatin1String(readerTexts() ? kReaderVersionNumber : kVersionNumber);
}

QString msgText(int index) {
    return fromGbk(msg(index));
}

QString dialogFilter(std::initializer_list<int> entries) {
    QStringList filters;
    for (int entry : entries) {
        const QStringList parts = msgText(entry).split(u'|');
        // For "书库文件(*.ovk)|*.ovk" the description is cut to "书库文件" and the item becomes "书库文件
        // (*.ovk)". A trailing description that has no pattern part is dropped by the i + 1 test.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            // A description that names its patterns, "书库文件(*.ovk)", would show them twice.
            QString description = parts[i].trimmed();
            if (description.endsWith(u')') && description.contains(u'('))
                description.truncate(description.lastIndexOf(u'('));
            QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
            for (QString& pattern : patterns) {
                if (pattern == u"*.*")
                    pattern = QStringLiteral("*");
            }
            filters << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(u' '));
        }
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace ovk

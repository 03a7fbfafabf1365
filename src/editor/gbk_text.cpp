#include "editor/gbk_text.h"

#include "base/codec.h"
#include "frame/catalogue.h"

namespace ovk {

QString fromGbk(std::string_view bytes) {
    return QString::fromStdString(gbkToUtf8(bytes));
}

std::string toGbk(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

QString msgText(int index) {
    return fromGbk(msg(index));
}

}  // namespace ovk

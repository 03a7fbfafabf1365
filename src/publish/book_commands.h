// The commands that publish the library, or the selected branch, as an EPUB book or a
// web book; in the editor and the reader alike, in the file menu beside the CHM command
// and in the tree's export menu.
#pragma once

#include "publish/make_book_form.h"

#include <QObject>

namespace ovk {

class TOvkForm;

class BookCommands : public QObject {
    Q_OBJECT
public:
    explicit BookCommands(TOvkForm& form);

    void MakeEpubActionExecute();
    void MakeWebBookActionExecute();

private:
    void makeBook(BookFormat format);

    TOvkForm& form_;
};

}  // namespace ovk

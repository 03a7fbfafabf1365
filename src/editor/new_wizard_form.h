// The new-library wizard: path, then author and password, then a last word.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QStackedWidget;

namespace ovk {

class TNewWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewWizardForm(QWidget* parent = nullptr);

    // The path rules of the first page: ".ovk" appended unless the extension already
    // is ".ovk" (in any case), `defaultFolder` (the user's documents folder) put in front
    // of a bare name. An empty path stays empty.
    static QString completeLibraryPath(const QString& typed, const QString& defaultFolder);

    QString libraryPath() const;
    std::string author() const;    // byte text, at most 15 characters
    std::string password() const;  // byte text, at most 11 characters
    bool addRecycleBin() const;
    int currentPage() const;

    // The forward button of the current page (Enter does the same).
    void next();
    void back();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool acceptPath();

    QStackedWidget* pages_;
    QLineEdit* pathEdit_;
    QLineEdit* authorEdit_;
    QLineEdit* passwordEdit_;
    QCheckBox* recycleBox_;
    QString confirmedPath_;  // an existing file the user already agreed to replace
};

}  // namespace ovk

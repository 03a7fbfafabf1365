// The editor's side of plug-ins: loading every plug-in of a folder, one command each in
// the menu "插件(&P)", relabelling the commands with the language, their enabled state at
// idle time, and unloading them with the main window.
#pragma once

#include "plugins/plugin.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace ovk {

class PlugInHost : public QObject {
    Q_OBJECT
public:
    // `menu` is PlugInMenuitem; it is shown only when a plug-in loads.
    PlugInHost(QWidget* mainWindow, QMenu* menu);
    ~PlugInHost() override;

    // Loads every "*.so" of `folder` (in name order) that exports InitProc and gives an
    // object; other files are passed over in silence.
    void load(const QString& folder, const PlugInContext& context);
    // Every command's caption and hint in `languageFile`.
    void relabel(const std::string& languageFile);
    // The commands' enabled state, from each plug-in.
    void update();

    int count() const { return int(entries_.size()); }
    QAction* action(int index) const { return entries_.at(size_t(index)).action; }

private:
    struct PlugInEntry {
        QAction* action;
        TPlugIn* plugIn;
        void* module;
    };
    QWidget* mainWindow_;
    QMenu* menu_;
    std::vector<PlugInEntry> entries_;
};

// A length-prefixed buffer as text.
QString plugInText(const unsigned char* buffer);

}  // namespace ovk

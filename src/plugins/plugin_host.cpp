/*
 * Loads plug-in libraries, gives each one a QAction in the plug-in menu, and routes the action's
 * trigger to the plug-in's Execute. load checks each *.so file as an ELF image, opens it, and
 * calls its InitProc on a copy of the context. entries_ keeps the action, the object and the
 * library of each plug-in in load order, and an entry's index names its action. relabel hands the
 * plug-ins the language file and then reads their captions and hints, while update asks each
 * plug-in whether its command is enabled.
 */
#include "plugins/plugin_host.h"

#include "base/elf_image.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace ovk {

// Byte 0 is the length and the text starts at byte 1: {3,'a','b','c'} gives "abc".
QString plugInText(const unsigned char* buffer) {
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

PlugInHost::PlugInHost(QWidget* mainWindow, QMenu* menu)
    : QObject(mainWindow), mainWindow_(mainWindow), menu_(menu) {
    setObjectName(QStringLiteral("PlugInHost"));
    // The menu stays hidden until a plug-in has loaded.
    menu_->menuAction()->setVisible(false);
}

PlugInHost::~PlugInHost() {
    for (PlugInEntry& e : entries_) {
        // Each action is deleted before its library is closed, so its lambda cannot call into
        // unloaded code.
        delete e.action;
        ::dlclose(e.module);
    }
}

void PlugInHost::load(const QString& folder, const PlugInContext& context) {
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray path = QFile::encodeName(dir.absoluteFilePath(name));
        // The system's loader maps what the headers name without checking that the file
        // holds it: a file cut short would end the program on first touch.
        if (!elfFileProblem(path.toStdString()).empty()) continue;
        // RTLD_NOW resolves all symbols at once, so a missing symbol fails here and not at a later
        // call; RTLD_LOCAL keeps each plug-in's symbols out of the others' reach.
        void* module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) continue;
        auto init = reinterpret_cast<InitProcFunction>(::dlsym(module, "InitProc"));
        // InitProc gets a copy that it may change without touching the caller's context.
        PlugInContext copy = context;
        TPlugIn* plugIn = init ? init(&copy) : nullptr;
        if (!plugIn) {
            // Without an object there is nothing to call: the library goes again.
            ::dlclose(module);
            continue;
        }
        // The index is taken before the push: the first plug-in gets "PlugIn0" and tag 0, the
        // second "PlugIn1" and tag -1.
        const int index = count();
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("PlugIn%1").arg(index));
        action->setProperty("tag", -index);
        // The raw plugIn pointer stays valid while its library is loaded, and the library is
        // loaded as long as the entry and its action exist.
        connect(action, &QAction::triggered, this, [plugIn, action] { plugIn->Execute(action); });
        unsigned char shortcut[kPlugInStringSize] = {};
        plugIn->GetShortCut(shortcut);
        const QString keys = plugInText(shortcut);
        if (!keys.isEmpty()) action->setShortcut(QKeySequence::fromString(keys, QKeySequence::NativeText));
        menu_->addAction(action);
        entries_.push_back({action, plugIn, module});
        menu_->menuAction()->setVisible(true);
    }
}

void PlugInHost::relabel(const std::string& languageFile) {
    unsigned char name[kPlugInStringSize] = {};
    // The length byte can hold at most 255, so a longer name is cut at 255 bytes.
    name[0] = static_cast<unsigned char>(std::min<size_t>(languageFile.size(), 255));
    std::memcpy(name + 1, languageFile.data(), name[0]);
    for (const PlugInEntry& e : entries_) {
        e.plugIn->SetLanguage(name);
        unsigned char caption[kPlugInStringSize] = {};
        unsigned char hint[kPlugInStringSize] = {};
        e.plugIn->GetCaption(caption);
        e.plugIn->GetHint(hint);
        e.action->setText(plugInText(caption));
        const QString h = plugInText(hint);
        // "Open|Open the file" gives the tool tip "Open" and the status tip "Open the file"; a
        // hint without a bar is used for both.
        const int bar = int(h.indexOf(u'|'));
        e.action->setToolTip(bar < 0 ? h : h.left(bar));
        e.action->setStatusTip(bar < 0 ? h : h.mid(bar + 1));
    }
}

void PlugInHost::update() {
    for (const PlugInEntry& e : entries_) e.action->setEnabled(e.plugIn->IsEnabled());
}

}  // namespace ovk

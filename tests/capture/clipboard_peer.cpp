// Another program that copies: puts text, an HTML fragment and the address of the page it
// came from on the X clipboard at once (as a browser does), prints "ready" and keeps the
// clipboard until another program takes it over, or for a minute at most.
// Usage: capture_clipboard_peer [--text T] [--html FILE] [--source URL]
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& value = args.at(i + 1);
        if (args.at(i) == QLatin1String("--text")) {
            data->setText(value);
        } else if (args.at(i) == QLatin1String("--html")) {
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            data->setHtml(QString::fromUtf8(file.readAll()));
        } else if (args.at(i) == QLatin1String("--source")) {
            data->setData(QStringLiteral("text/x-moz-url-priv"), value.toUtf8());
        }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

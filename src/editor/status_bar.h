// The main window's status bar: four panels drawn by the program with a white shadow
// under the text, and the progress bar that long operations show inside it.
#pragma once

#include <QStatusBar>

#include <array>

class QProgressBar;

namespace ovk {

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanels = 4;

    explicit TStatusBar(QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const { return texts_.at(size_t(panel)); }
    int panelWidth(int panel) const { return widths_.at(size_t(panel)); }

    // The four commands of the progress message: create (a previous bar is freed first),
    // set the maximum, set the position, free. Panels are not painted while a bar exists.
    void progressMessage(int wParam, int lParam);
    QProgressBar* progressBar() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QString, kPanels> texts_;
    std::array<int, kPanels> widths_{100, 150, 400, 10};
    QProgressBar* progress_ = nullptr;
};

}  // namespace ovk

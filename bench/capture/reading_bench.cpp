// Reading mode on the screen: what one scrolling tick costs (the band moved up a pixel,
// the new bottom row painted, the window brought up to date on the display) beside a whole
// new picture, as after a key. Wall time includes the display server's share, because
// every iteration waits until the server has done the drawing.
// Run on a 1080p X display, e.g.:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bin/bench_reading
#include "capture/slider_form.h"
#include "frame/app_ini.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

QString longArticle() {
    QString text;
    for (int p = 0; p < 300; ++p) {
        for (int i = 0; i < 8; ++i)
            text += QStringLiteral("读书模式把文章一行一行地向上滚动，reading mode scrolls the article. ");
        text += QStringLiteral("\n");
    }
    return text;
}

ovk::TAppIni& settings() {
    static ovk::TAppIni ini(ovk::TAppIni::Program::Editor,
                            {"/", std::filesystem::temp_directory_path().string() + "/",
                             std::filesystem::temp_directory_path().string() + "/"});
    return ini;
}

// The reading window, shown over the whole screen and drawn once.
ovk::TSliderForm& shownForm() {
    static ovk::TSliderForm* form = [] {
        auto* f = new ovk::TSliderForm(settings(), longArticle());
        f->show();
        QElapsedTimer waited;
        waited.start();
        while (!(f->windowHandle() && f->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QApplication::processEvents();
        QGuiApplication::sync();
        return f;
    }();
    return *form;
}

void addScreenCounters(benchmark::State& state, const ovk::TSliderForm& form) {
    state.counters["width"] = form.width();
    state.counters["height"] = form.height();
    state.counters["lines"] = double(form.lines().size());
}

void ScrollTick(benchmark::State& state) {
    ovk::TSliderForm& form = shownForm();
    for (auto _ : state) {
        form.slidertimerTimer();
        QGuiApplication::sync();
    }
    addScreenCounters(state, form);
}
BENCHMARK(ScrollTick)->Unit(benchmark::kMicrosecond);

void WholePicture(benchmark::State& state) {
    ovk::TSliderForm& form = shownForm();
    for (auto _ : state) {
        form.update();
        QGuiApplication::sync();
    }
    addScreenCounters(state, form);
}
BENCHMARK(WholePicture)->Unit(benchmark::kMicrosecond);

}  // namespace

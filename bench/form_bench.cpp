// Cost of the form model per key: typing into a field (with and without a
// draw after each key), keys at the end of a long text, and typing in the
// middle of one. Figures per character should not grow with the text.
#include <benchmark/benchmark.h>

#include <string>

#include "tui/form.h"

namespace {

tui::Form hostForm() {
  tui::Form form;
  form.setTitle("define database");
  for (const char* label : {"hostname", "databaseName", "username"}) form.addTextField(label, 63);
  form.addTextField("password", 63, U'*');
  form.addButton("Save", [] {});
  form.addButton("Quit", [] {});
  return form;
}

const tui::Event kLetter = tui::KeyEvent{tui::Key::rune, U'x', false};

// Words of five letters and a space, so that word moves have words to cross.
std::string longText(size_t size) {
  std::string s;
  while (s.size() < size) s += (s.size() % 6 == 5) ? ' ' : static_cast<char>('a' + s.size() % 26);
  return s;
}

void typeText(benchmark::State& state, const tui::Event& key, bool draw) {
  const auto chars = static_cast<int>(state.range(0));
  tui::Screen screen(80, 24);
  for (auto _ : state) {
    tui::Form form = hostForm();
    for (int i = 0; i < chars; ++i) {
      form.handle(key);
      if (draw) form.draw(screen);
    }
    benchmark::DoNotOptimize(form.cursor(0));
  }
  state.SetItemsProcessed(state.iterations() * chars);
  state.counters["ns_per_char"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * chars,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const tui::Event kWide = tui::KeyEvent{tui::Key::rune, 0x4F60, false};  // two columns, three bytes

void BM_TypeAndDraw(benchmark::State& state) { typeText(state, kLetter, true); }
void BM_TypeOnly(benchmark::State& state) { typeText(state, kLetter, false); }
void BM_TypeWideAndDraw(benchmark::State& state) { typeText(state, kWide, true); }
BENCHMARK(BM_TypeAndDraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeWideAndDraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One key and a draw at the end of a 100,000-character text.
void keyAtEnd(benchmark::State& state, tui::KeyEvent key) {
  tui::Form form = hostForm();
  form.setText(0, longText(100000));
  tui::Screen screen(80, 24);
  form.draw(screen);
  const tui::Event there = key;
  const tui::Event back = tui::KeyEvent{tui::Key::end, 0, false};
  for (auto _ : state) {
    form.handle(there);
    form.draw(screen);
    form.handle(back);  // start from the end again
    form.draw(screen);
  }
}

void BM_LeftAtEnd(benchmark::State& s) { keyAtEnd(s, {tui::Key::left, 0, false}); }
void BM_RightAtEnd(benchmark::State& s) { keyAtEnd(s, {tui::Key::right, 0, false}); }
void BM_HomeFromEnd(benchmark::State& s) { keyAtEnd(s, {tui::Key::home, 0, false}); }
void BM_EndAtEnd(benchmark::State& s) { keyAtEnd(s, {tui::Key::end, 0, false}); }
void BM_WordLeftAtEnd(benchmark::State& s) { keyAtEnd(s, {tui::Key::rune, U'b', true}); }
BENCHMARK(BM_LeftAtEnd);
BENCHMARK(BM_RightAtEnd);
BENCHMARK(BM_HomeFromEnd);
BENCHMARK(BM_EndAtEnd);
BENCHMARK(BM_WordLeftAtEnd);

// A draw onto the screen of the last draw, with nothing changed, and a whole
// draw onto a new screen, with a long text in view.
void BM_DrawUnchanged(benchmark::State& state) {
  tui::Form form = hostForm();
  form.setText(0, longText(100000));
  tui::Screen screen(80, 24);
  for (auto _ : state) form.draw(screen);
}
void BM_DrawWhole(benchmark::State& state) {
  tui::Form form = hostForm();
  form.setText(0, longText(100000));
  for (auto _ : state) {
    tui::Screen screen(80, 24);
    form.draw(screen);
    benchmark::DoNotOptimize(screen.at(0, 0));
  }
}
BENCHMARK(BM_DrawUnchanged);
BENCHMARK(BM_DrawWhole);

// Typing and deleting near the start of a long text.
void BM_TypeNearStart(benchmark::State& state) {
  tui::Form form = hostForm();
  form.setText(0, longText(static_cast<size_t>(state.range(0))));
  form.handle(tui::KeyEvent{tui::Key::home, 0, false});
  for (int i = 0; i < 50; ++i) form.handle(tui::KeyEvent{tui::Key::rune, U'f', true});
  const tui::Event del = tui::KeyEvent{tui::Key::backspace, 0, false};
  for (auto _ : state) {
    form.handle(kLetter);
    form.handle(del);
  }
}
BENCHMARK(BM_TypeNearStart)->Arg(10000)->Arg(100000);

// Deleting forward, typing and stepping left near the start of a long text:
// the cursor keys and both deletes stay as cheap as typing.
void BM_EditNearStart(benchmark::State& state) {
  tui::Form form = hostForm();
  form.setText(0, longText(static_cast<size_t>(state.range(0))));
  form.handle(tui::KeyEvent{tui::Key::home, 0, false});
  for (int i = 0; i < 50; ++i) form.handle(tui::KeyEvent{tui::Key::rune, U'f', true});
  const tui::Event del = tui::KeyEvent{tui::Key::del, 0, false};
  const tui::Event left = tui::KeyEvent{tui::Key::left, 0, false};
  for (auto _ : state) {
    form.handle(del);
    form.handle(kLetter);
    form.handle(left);
  }
}
BENCHMARK(BM_EditNearStart)->Arg(10000)->Arg(100000);

}  // namespace

// Cost of the form model per key: typing into a field (with and without a
// draw after each key), one key and its redraw anywhere in a long text, and
// editing near the start of one. A draw measures the whole text of a field,
// so its cost grows with the text; only one key and its redraw is bounded.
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

const tui::Event letterKey = tui::KeyEvent{tui::Key::rune, U'x', false};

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

const tui::Event wideKey =
    tui::KeyEvent{tui::Key::rune, 0x4F60, false};  // two columns, three bytes

void BM_TypeAndDraw(benchmark::State& state) { typeText(state, letterKey, true); }
void BM_TypeOnly(benchmark::State& state) { typeText(state, letterKey, false); }
void BM_TypeWideAndDraw(benchmark::State& state) { typeText(state, wideKey, true); }
BENCHMARK(BM_TypeAndDraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeWideAndDraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One key and the redraw after it, at the start, in the middle and at the end
// of texts of 1,000 to 100,000 characters: each round is a pair of keys that
// leaves the field as it was, and the figure is the time per key and redraw.
// The bound is 1 ms at any position in 100,000 characters.
enum Pair { edit, step, word, jump };
enum Where { start, middle, end };

void keyAndRedraw(benchmark::State& state) {
  const auto length = static_cast<size_t>(state.range(0));
  const auto where = static_cast<Where>(state.range(1));
  const auto pair = static_cast<Pair>(state.range(2));
  tui::Form form = hostForm();
  form.setText(0, longText(length));
  tui::Screen screen(80, 24);
  const tui::Event home = tui::KeyEvent{tui::Key::home, 0, false};
  const tui::Event right = tui::KeyEvent{tui::Key::right, 0, false};
  if (where != end) form.handle(home);
  if (where == middle) {
    for (size_t i = 0; i < length / 2; ++i) form.handle(right);
  }
  form.draw(screen);
  // Word moves go from a word's start to the one before and back.
  const tui::Event keys[][2] = {
      {letterKey, tui::KeyEvent{tui::Key::backspace, 0, false}},
      {tui::KeyEvent{tui::Key::left, 0, false}, right},
      {tui::KeyEvent{tui::Key::rune, U'b', true}, tui::KeyEvent{tui::Key::rune, U'f', true}},
      {home, tui::KeyEvent{tui::Key::end, 0, false}},
  };
  if (pair == word || (pair == step && where == start)) {
    form.handle(keys[word][1]);  // so that there is a word, or a character, before the cursor
    form.draw(screen);
  }
  for (auto _ : state) {
    for (const tui::Event& key : keys[pair]) {
      form.handle(key);
      form.draw(screen);
    }
  }
  benchmark::DoNotOptimize(screen.cursorX());
  state.counters["per_key"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(keyAndRedraw)
    ->ArgNames({"length", "where", "pair"})
    ->ArgsProduct({{1000, 10000, 100000}, {start, middle, end}, {edit, step, word, jump}});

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
    form.handle(letterKey);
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
    form.handle(letterKey);
    form.handle(left);
  }
}
BENCHMARK(BM_EditNearStart)->Arg(10000)->Arg(100000);

}  // namespace

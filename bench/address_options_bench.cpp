// One keystroke of the address option picker over 3,000 street options: the filter over
// search keys computed once per list and the refill of the list. Target: within a 16 ms
// frame.
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace json = boost::json;

namespace {

// Builds a synthetic reply of street options and times two things over it: the picker dialog
// taking a new query, and the bare index filter. The first benchmark sends the reply through a
// draft whose loader returns an already resolved task, then waits for the picker before timing.
// The second hands the same kind of options straight to the index, so its figure leaves out the
// draft and the dialog.
json::value streets(int count) {
  static const char* names[] = {"Bağdat", "Söğütlüçeşme", "Moda", "Işık", "Çınar", "Gül", "Ihlamur", "Şair Nefi"};
  json::array options;
  for (int i = 0; i < count; ++i) {
    // The names repeat every eight entries but the number does not, so labels stay distinct: i = 9
    // gives "Söğütlüçeşme 10. Sokak".
    const QString label = QStringLiteral("%1 %2. Sokak").arg(QString::fromUtf8(names[i % 8])).arg(i + 1);
    options.push_back(json::object{{"label", label.toStdString()}});
  }
  return json::object{{"status", "AVAILABLE"}, {"options", options}};
}

void BM_OptionPickerKeystroke(benchmark::State& state) {
  const json::value reply = streets(3000);
  AddressDraft draft([reply](const QString&) { return resolvedTask(reply); });
  draft.load(json::parse(R"({"components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa Mahallesi"}})"));
  AddressOptionsDialog picker(draft, 3);
  // The wait ends after ten rounds of events even if the picker is still loading.
  for (int i = 0; i < 10 && picker.loading(); ++i) QCoreApplication::processEvents();
  const QString queries[] = {QStringLiteral("ç"), QStringLiteral("çı"), QStringLiteral("çın"), QStringLiteral("s"),
                             QStringLiteral("so"), QStringLiteral("")};
  int n = 0;
  for (auto _ : state) {
    picker.setQuery(queries[n++ % 6]);
    benchmark::DoNotOptimize(picker.shown().size());
  }
}
BENCHMARK(BM_OptionPickerKeystroke)->Unit(benchmark::kMillisecond);

void BM_OptionIndexFilter(benchmark::State& state) {
  structured_address::OptionIndex index;
  // Built once before the loop, so the time is that of filter alone.
  index.build(streets(3000).at("options").as_array());
  for (auto _ : state) benchmark::DoNotOptimize(index.filter(QStringLiteral("sok")).size());
}
BENCHMARK(BM_OptionIndexFilter)->Unit(benchmark::kMicrosecond);

}  // namespace

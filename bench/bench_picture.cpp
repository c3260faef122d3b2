// Formatting cost per list cell: nanoseconds per format() for each picture kind,
// and the ratio to QString::number formatting the same number in the same run
// (the goal is at most 3). Run the Release or RelWithDebInfo build: bench_picture.
#include "framework/core/picture.h"
#include "framework/core/picture_format.h"
#include "platform/day_date.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvell;

namespace {

// Each run's summed string lengths are added here; writing the total to a volatile keeps the
// compiler from dropping the formatting calls whose results are otherwise unused.
volatile qsizetype sink = 0;

// Best of several runs, in nanoseconds per call.
double nsPerCall(const std::function<QString()>& work)
{
    // Per-call time is the run's elapsed time divided by this count, so a run of 40 ms over
    // 200,000 calls reports 200 ns.
    constexpr int kCalls = 200000;
    constexpr int kRuns = 7;
    // Starts far above any real timing so the first run always replaces it; keeping the minimum of
    // the 7 runs, not their mean, drops runs slowed by other load on the machine.
    double best = 1e18;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        qsizetype total = 0;
        for (int i = 0; i < kCalls; ++i)
            total += work().size();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        sink = sink + total;
        best = std::min(best, std::chrono::duration<double, std::nano>(elapsed).count() / kCalls);
    }
    return best;
}

// Pairs a picture format with a QString::number call, so each printed ratio compares the two costs
// measured back to back in the same run.
struct Case {
    const char* name;
    std::function<QString()> format;
    std::function<QString()> baseline;  // QString::number of the same number
};

}  // namespace

int main()
{
    const Picture amount = *Picture::parse(u"@n$-12.2");
    const Picture account = *Picture::parse(u"@n_8");
    const Picture text = *Picture::parse(u"@s30");
    const Picture quantity = *Picture::parse(u"@s5");
    const Picture d1 = *Picture::parse(u"@d1");
    const Picture d2 = *Picture::parse(u"@d2");
    const Picture phone = *Picture::parse(u"@p(<<<)###-####pb");
    const Picture keyed = *Picture::parse(u"@K(###)###-####KB");

    // The same amount is held both as a Decimal and as a double, so the two numeric cases show the
    // cost of each input type against one baseline.
    const PictureValue money = *Decimal::parse("-1234.5");
    const double real = -1234.5;
    const PictureValue number = Decimal::fromInt(1234);
    const PictureValue name = QStringLiteral("Acme Tools and Supply Company");
    const PictureValue qty = Decimal::fromInt(12);
    // The date cases format this day number; their baseline prints the same day number as a plain
    // integer.
    const long long dayNumber = daydate::fromYmd(2025, 3, 15);
    const PictureValue day = Decimal::fromInt(dayNumber);
    const PictureValue digits = QStringLiteral("5551234567");
    const PictureValue phoneNumber = Decimal::fromInt(5551234567LL);

    const Case cases[] = {
        {"numeric @n$-12.2 (Decimal)", [&] { return format(money, amount); }, [&] { return QString::number(real, 'f', 2); }},
        {"numeric @n$-12.2 (REAL)", [&] { return format(real, amount); }, [&] { return QString::number(real, 'f', 2); }},
        {"numeric @n_8", [&] { return format(number, account); }, [] { return QString::number(1234); }},
        {"string @s30 (text)", [&] { return format(name, text); }, [] { return QString::number(1234); }},
        {"string @s5 (number)", [&] { return format(qty, quantity); }, [] { return QString::number(12); }},
        {"date @d1", [&] { return format(day, d1); }, [&] { return QString::number(dayNumber); }},
        {"date @d2", [&] { return format(day, d2); }, [&] { return QString::number(dayNumber); }},
        {"pattern @p(<<<)###-####pb", [&] { return format(digits, phone); }, [] { return QString::number(5551234567LL); }},
        {"key-in @K(###)###-####KB (number)", [&] { return format(phoneNumber, keyed); }, [] { return QString::number(5551234567LL); }},
    };

    std::printf("%-36s %10s %10s %7s\n", "format", "ns/op", "number ns", "ratio");
    for (const Case& c : cases) {
        // The case and its baseline go through the same best-of-7 timing, and the last column is
        // format time divided by QString::number time.
        const double ns = nsPerCall(c.format);
        const double base = nsPerCall(c.baseline);
        std::printf("%-36s %10.1f %10.1f %7.2f\n", c.name, ns, base, ns / base);
    }
    return 0;
}

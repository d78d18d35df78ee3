/*
 * Matches typed text against product names word by word, rereads it as if typed in the Russian
 * keyboard layout, and picks a batch from a stock list. Matching splits both texts with wordsOf
 * and compares beginnings; the layout functions share one lookup, layoutIndex. Nothing here keeps
 * state between calls.
 */
#include "logic/NameSearch.h"

#include <QStringList>

#include <iterator>

namespace tovirel::logic {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

// The runs of letters and digits, as views into text.
std::vector<QStringView> wordsOf(QStringView text) {
    std::vector<QStringView> words;
    qsizetype start = -1;
    // Runs one step past the end so that a word reaching the last character is closed too. The
    // views point into the caller's text, which must outlive them.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inWord = i < text.size() && isWordChar(text[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words.push_back(text.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

// Unshifted and shifted keys of the Latin layout and what the Russian
// layout has on the same key.
constexpr char16_t kLatin[] = u"qwertyuiop[]asdfghjkl;'zxcvbnm,./`"
                              u"QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?~";
constexpr char16_t kCyrillic[] = u"йцукенгшщзхъфывапролджэячсмитьбю.ё"
                                 u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,Ё";
// The tables are paired by position, so a key added to one needs its partner at the same index;
// this catches only a difference in length.
static_assert(std::size(kLatin) == std::size(kCyrillic));

int layoutIndex(QChar c) {
    // The bound leaves out the terminating zero of the literal, which would otherwise count as a
    // key.
    for (std::size_t i = 0; i + 1 < std::size(kLatin); ++i)
        if (kLatin[i] == c.unicode())
            return int(i);
    return -1;
}

} // namespace

bool wordsBeginWords(QStringView name, QStringView typed) {
    const std::vector<QStringView> wanted = wordsOf(typed);
    if (wanted.empty())
        return false;
    const std::vector<QStringView> words = wordsOf(name);
    for (QStringView w : wanted) {
        bool found = false;
        for (QStringView n : words)
            if (n.startsWith(w, Qt::CaseInsensitive)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

QString latinToCyrillicLayout(QStringView typed) {
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed) {
        const int i = layoutIndex(c);
        out += i < 0 ? c : QChar(kCyrillic[i]);
    }
    return out;
}

bool hasLatinLayoutKeys(QStringView typed) {
    for (QChar c : typed)
        if (layoutIndex(c) >= 0)
            return true;
    return false;
}

int batchToSellFirst(const std::vector<StockBatch> &batches) {
    int best = -1;
    QDate bestDate;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const StockBatch &b = batches[i];
        if (b.expirationDate.isNull() || b.balance.isNull())
            continue;
        bool ok = false;
        const double balance = b.balance.toDouble(&ok);
        // Written as a negation so that a NaN balance is passed over as well.
        if (!ok || !(balance > 0))
            continue;
        const QDate date = b.expirationDate.toDate();
        if (!date.isValid())
            continue;
        // The strict comparison keeps the earlier batch when two dates are equal.
        if (best < 0 || date < bestDate) {
            best = int(i);
            bestDate = date;
        }
    }
    return best;
}

} // namespace tovirel::logic

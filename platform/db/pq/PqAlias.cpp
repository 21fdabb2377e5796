/*
 * Turns a server alias's settings into libpq's connection keywords, and its time-out, which stays
 * out of those keywords, into a checked number of seconds.
 */
#include "PqAlias.h"

#include "DB.h"
#include "LayerText.h"
#include "db/detail/Aliases.h"

namespace detail {

PqKeywords PqAliasKeywords(const AliasTarget& Alias) {
    static const struct {
        const char* Key;
        const char* Keyword;
    } known[] = {{"Host", "host"},
                 {"Port", "port"},
                 {"Database", "dbname"},
                 {"User", "user"},
                 {"Service", "service"}};
    PqKeywords keywords;
    for (const auto& k : known) {
        const QString value = Alias.Value(k.Key).trimmed();
        // A blank setting adds no keyword, so libpq falls back on its own sources, such as the
        // environment.
        if (!value.isEmpty()) keywords.append({QByteArray(k.Keyword), value.toUtf8()});
    }
    return keywords;
}

int PqAliasTimeout(const AliasTarget& Alias) {
    const QString timeout = Alias.Value("Timeout").trimmed();
    if (timeout.isEmpty()) return 0;
    bool number = false;
    // The whole text must be a number: "15s" is refused, as are 0 and 3601. Only a blank setting
    // gives 0.
    const int seconds = timeout.toInt(&number);
    if (!number || seconds < 1 || seconds > 3600)
        throw EDatabaseError(LAYER_TEXT("The Timeout of alias %1 in %2 is %3: it must be a "
                                        "whole number of seconds from 1 to 3600.")
                                 .arg(Alias.Name, Alias.File, timeout));
    return seconds;
}

}  // namespace detail

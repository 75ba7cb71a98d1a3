#pragma once
// The journal: analytic (tmplda), by origin (tmpldo) and summary (tmpldr) work tables,
// each voucher line converted on its own into the chosen currency.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

enum class JournalKind { Analytic = 1, ByOrigin = 2, Summary = 3 };

// Currency choice of the books and statements: 1 local, 2 dollars.
constexpr int kLocal = 1;
constexpr int kDollars = 2;

// Work-table layouts.
const std::vector<DbfField>& tmpldaFields();
const std::vector<DbfField>& tmpldoFields();
const std::vector<DbfField>& tmpldrFields();

// A line's amount in the chosen currency: in local currency a "D" line counts amount × rate;
// in dollars an "S" line counts amount ÷ rate (0 when the rate is 0); any other line counts
// its stored amount.
Money lineAmountIn(int currency, Money amount, std::string_view moneda, Rate tc);

// "<code> <name>" of an origin from vkt_to, or ten blanks when it has no row or no name.
std::string journalOriginText(const std::string& origin);

// Window title of a journal variant (originText only for ByOrigin).
std::string journalTitle(JournalKind kind, int currency, int period,
                         const std::string& originText = "");

// Builders: append to the work table being written and keep the totals in W_TD and W_TH.
// CALLD and CALLDR set the totals; CALLDO adds its month's totals to them.
void CALLD(WorkTableWriter& w, int currency, int period);
void CALLDO(WorkTableWriter& w, int currency, int period, const std::string& origin,
            const std::string& month);
void CALLDR(WorkTableWriter& w, int currency, int period);

// The work table of a variant in the work folder ("tmplda.dbf" ...).
std::filesystem::path journalTablePath(JournalKind kind);
std::string journalAlias(JournalKind kind);

// Empties (creating it when missing) the variant's work table, fills it and closes it.
// period is the session's MA. Answers the window title.
std::string buildJournal(JournalKind kind, int currency, int period,
                         const std::string& origin = "  ");

}  // namespace talmero

// The small table several transfer tests start from, made by the program
// itself: T with fields NAME C 8, QTY N 5 0, PRICE N 7 2 and five records
// (NAME "n1".."n5", QTY 1..5, PRICE 0.50 x QTY), T open in the current area.
#pragma once

namespace transfer_test {

inline constexpr char kMakeFiveRecordTable[] =
    "CREATE t\n"
    "USE t\n"
    "APPEND BLANK\nREPLACE field_name WITH 'NAME', field_type WITH 'C', field_len WITH 8\n"
    "APPEND BLANK\nREPLACE field_name WITH 'QTY', field_type WITH 'N', field_len WITH 5\n"
    "APPEND BLANK\nREPLACE field_name WITH 'PRICE', field_type WITH 'N', field_len WITH 7, "
    "field_dec WITH 2\n"
    "CREATE t2 FROM t\n"
    "n = 1\n"
    "DO WHILE n <= 5\n"
    "  APPEND BLANK\n"
    "  REPLACE name WITH 'n' + STR(n, 1), qty WITH n, price WITH n * 0.5\n"
    "  n = n + 1\n"
    "ENDDO\n";

}  // namespace transfer_test

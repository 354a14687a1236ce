// Registration of the built-in functions into the evaluator's table.
#include "engine/fn_builtin.h"

void register_builtin_functions(evalfndef *table) {
    fn_register_numtext(table);
    fn_register_lookup(table);
    fn_register_inquiry(table);
    fn_register_database(table);
}

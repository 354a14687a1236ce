// Database queries: the criteria engine behind the database statistics
// functions (tokens 85-94) and the find, extract and delete commands.
//
// A database is a block whose first row holds field names and whose other
// rows are records; a criteria block has the same shape, and each of its
// rows after the first is one alternative set of conditions.
#pragma once
#include "engine/blk.h"
#include "engine/fn_stat.h"
#include "engine/valstack.h"
#include "lib/vxtypes.h"

struct wsrec;

// Modes of ssdatabase.
enum : u16 {
    DB_FUNCTION = 0,  // a database function: arguments in the entry and the two above
    DB_MARK = 1,      // mark the matching records of the current sheet's ranges
    DB_PAIR = 2,      // pair the extract range's header with the database's fields
};

// The field-pair table: its first size, and the most entries it grows to
// (further pairs are dropped).
enum : u32 { DB_PAIRS_FIRST = 16, DB_PAIRS_MAX = 4096 };

// One pair: a criteria (or extract header) column and the database column
// whose header equals it.
struct fldpair {
    s16 crit;
    s16 db;
};

extern fldpair *fldpairs;  // the pairs of the last query
extern u32 nfldpairs;      // valid entries
extern u32 fldpairsize;    // entries allocated
extern u16 dbnest;         // queries running (a second one is refused)
extern statacc dbacc;      // the accumulator of the database functions
extern blk extrblk;        // the extract range, kept between commands

// Runs a query. DB_FUNCTION: the entry holds the database block, the field
// offset and the criteria block; the matching records' field goes into
// dbacc; an error is left in the entry. DB_MARK: the current sheet's
// database and criteria ranges; every cell of a matching record's row in
// the database columns gets the mark CM_MARKED. DB_PAIR: only the pairs
// of extrblk's header row with the current sheet's database fields.
// The entry is null for modes 1 and 2. Returns 0 or the error code.
u16 ssdatabase(valrec *e, u16 mode);
// A database function on its three arguments: the query, then (unless it
// gave an error) the statistic of dbacc.
void ssdatafunc(valrec *e);
// The evaluator's entry for tokens 85-94: clears dbacc for the list
// statistic of the same position (tok + 76), then ssdatafunc.
void p_dfuncs(valrec *e, u16 tok);

// One condition: the criteria cell against the record's cell. rec counts
// the records from 0 (a criteria formula's relative references move down
// by it). s points at two free stack entries with free room above them.
// 0 match, 1 fail, 2 blank.
enum : u16 { DB_MATCH = 0, DB_FAIL = 1, DB_BLANK = 2 };
u16 cmpcells(wsrec *cws, s16 crow, s16 ccol, wsrec *dws, s16 drow, s16 dcol, s32 rec, valrec *s);
// A text pattern, case-insensitive: "*" matches the rest, "?" any one
// character.
bool patmatch(clstr pattern, clstr text);

// Frees the pair table and clears the counters (tests; a fresh start).
void database_reset();

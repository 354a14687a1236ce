#!/usr/bin/env python3
"""Makes dates.tsv from Python's proleptic Gregorian datetime, for the years
100-2999 that date serials cover (serial 0 is 30 December 1899).

Lines "Y year serial-of-1-January leap" for every year, then lines
"M serial months serial-of-the-result" for adding months (the day cut to
the month's length), on a fixed pseudo-random sample.
"""
import calendar, datetime, os, random

EPOCH = datetime.date(1899, 12, 30).toordinal()

def serial(y, m, d):
    return datetime.date(y, m, d).toordinal() - EPOCH

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rnd = random.Random(20240601)
    with open(os.path.join(here, "dates.tsv"), "w") as f:
        for y in range(100, 3000):
            f.write(f"Y\t{y}\t{serial(y, 1, 1)}\t{int(calendar.isleap(y))}\n")
        for _ in range(3000):
            y = rnd.randint(1900, 2999)
            m = rnd.randint(1, 12)
            d = rnd.choice([1, 15, 28, 29, 30, 31])
            d = min(d, calendar.monthrange(y, m)[1])
            n = rnd.randint(-1200, 1200)
            k = y * 12 + (m - 1) + n
            ty, tm = divmod(k, 12)
            tm += 1
            if ty < 100 or ty > 2999:
                continue
            td = min(d, calendar.monthrange(ty, tm)[1])
            f.write(f"M\t{serial(y, m, d)}\t{n}\t{serial(ty, tm, td)}\n")

if __name__ == "__main__":
    main()

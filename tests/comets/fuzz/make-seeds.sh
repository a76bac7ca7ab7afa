#!/usr/bin/env bash
# Writes the seed corpus of the comet fuzzers: element lines in the
# published comet and minor-planet layouts (fields at their columns), a
# blank and a short line, and comets.xml files of both forms with an
# "Epoch" element.
#   tests/comets/fuzz/make-seeds.sh
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
/usr/bin/python3 - "$here" <<'PY'
import os, sys
out = sys.argv[1]
def put(line, col, text):
    line = line.ljust(col - 1 + len(text))
    return line[:col - 1] + text + line[col - 1 + len(text):]
def comet(number, year, month, day, q, e, w, node, i, h, k, name):
    l = ""
    for col, text in ((1, number), (5, "P"), (15, "%4d" % year), (20, "%02d" % month), (23, "%7.4f" % day),
                      (31, "%9.6f" % q), (42, "%8.6f" % e), (52, "%8.4f" % w), (62, "%8.4f" % node),
                      (72, "%8.4f" % i), (82, "20240101"), (92, "%4.1f" % h), (97, "%4.1f" % k), (103, name)):
        l = put(l, col, text)
    return l
def minor(ident, h, g, epoch, m, w, node, i, e, n, a, name):
    l = ""
    for col, text in ((1, ident), (9, "%5.2f" % h), (15, "%5.2f" % g), (21, epoch), (27, "%9.5f" % m),
                      (38, "%9.5f" % w), (49, "%9.5f" % node), (60, "%9.5f" % i), (71, "%9.7f" % e),
                      (81, "%11.8f" % n), (93, "%11.7f" % a), (167, name), (195, "20240101")):
        l = put(l, col, text)
    return l
def write(folder, name, text):
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    open(os.path.join(out, folder, name), "w", newline="").write(text)
c1 = comet("0001", 1986, 2, 9.4589, 0.574608, 0.967281, 111.8657, 58.8601, 162.2422, 4.0, 6.0, "1P/Halley")
c2 = comet("", 2000, 1, 20.0, 10.5, 1.0, 60.0, 20.0, 145.2, 10.0, 4.0, "C/2000 A1 <&>")
m1 = minor("00004", 3.25, 0.32, "K05AC", 51.2345, 149.8512, 103.8514, 7.14, 0.0889011, 0.27153, 2.3614233,
           "(4) Vesta")
m2 = minor("K24A01B", 15.1, 0.15, "K0571", 1.5, 2.5, 3.5, 4.5, 0.5, 0.1, 10.25, "2024 AB")
write("corpus_mpc_lines", "comets", c1 + "\n" + c2 + "\r\n")
write("corpus_mpc_lines", "minor", m1 + "\n" + m2 + "\n\n")
write("corpus_mpc_lines", "short", c1[:34] + "\n" + m1[:60] + "\n \n")
def entry(name, body):
    return "<entry>\n<ID>x</ID>\n<Name>%s</Name>\n<T>2005 7 4.25</T>\n%s</entry>\n" % (name, body)
head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<mpc version="1.01">\n'
write("corpus_comets", "both", head + entry("Halley", "<q>0.5</q>\n<e>0.96</e>\n<Node>58.8</Node>\n"
      "<Incl>162.2</Incl>\n<Peri>111.8</Peri>\n<MagG>4.0</MagG>\n<MagH>6.0</MagH>\n") +
      entry("Vesta", "<M>51.2</M>\n<a>2.36</a>\n<e>0.09</e>\n<Epoch>1950.0</Epoch>\n") + "</mpc>\n")
write("corpus_comets", "hyperbolic", head + entry("Hyp", "<q>1.5</q>\n<e>1.2</e>\n") +
      "<Epoch>2000.0</Epoch>" + entry("Para", "<q>1.2</q>\n<e>1.0</e>\n") + "</entry></mpc>")
PY

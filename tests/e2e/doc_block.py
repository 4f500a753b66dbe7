# Prints the K-th indented block (default the first) under the headings of a page that begin
# with HEADING, as the page shows it: doc_block.py PAGE HEADING [K].
import sys

inside, blocks, cur = False, [], None
for line in open(sys.argv[1]).read().split("\n"):
    if line.startswith("#"):
        inside = line.startswith(sys.argv[2])
        cur = None
        continue
    if not inside:
        continue
    if line.startswith("    ") or (cur is not None and not line.strip()):
        if cur is None:
            cur = []
            blocks.append(cur)
        cur.append(line[4:])
    elif line.strip():
        cur = None
print("\n".join(blocks[int(sys.argv[3]) - 1 if len(sys.argv) > 3 else 0]).rstrip())

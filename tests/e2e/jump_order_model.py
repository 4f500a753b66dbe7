"""Random scripts of CALL, GOTO, EXIT, IF ... THEN EXIT, HALT and SAVE, in several files and
in the middle of lines, run by the program (--simulate) and by a small model of the reading
loop in which each return nests a new loop for the caller and the walk of the returning line
goes on over whatever line was read last. The records must come in the model's order."""
import os
import random
import shutil
import subprocess
import sys
import tempfile


class Endless(Exception):
    pass


class Model:
    def __init__(self, folder):
        self.folder, self.out, self.stack = folder, [], []
        self.lines, self.pos, self.count, self.line = [], 0, 0, ""
        self.running, self.steps = True, 0

    def open(self, name):
        with open(os.path.join(self.folder, name), newline="") as f:
            self.lines = f.read().split("\r\n")[:-1]
        self.name, self.pos, self.count = name, 0, 0

    def read_line(self):
        self.line = self.lines[self.pos]
        self.pos += 1
        self.count += 1

    def read_file(self):
        while True:
            if self.pos >= len(self.lines) or not self.running:
                self.exit()
                return
            self.read_line()
            if self.line:
                self.parse()

    def parse(self):
        command, length = "", len(self.line)
        for p in range(length):
            if p >= len(self.line):
                break
            if self.line[p] == "|":
                self.dispatch(command)
                command = ""
            else:
                command += self.line[p]
        self.dispatch(command)

    @staticmethod
    def first(line):
        words = line.replace(",", " ").split()
        return words[0].upper() if words else ""

    def goto(self, label):
        for start in (self.pos, 0):
            for i in range(start, len(self.lines)):
                if self.first(self.lines[i]) == label:
                    self.pos = self.count = i + 1
                    self.line = self.lines[i]
                    return
        if self.lines:
            self.line = self.lines[-1]
        self.pos = self.count = len(self.lines)

    def dispatch(self, command):
        self.steps += 1
        if self.steps > 3000:
            raise Endless
        items = command.split()
        if not items:
            return
        word = items[0].upper()
        if word == "SAVE" and len(items) >= 2 and items[1] == "out.txt":
            self.out.append(" ".join(items[2:]))
        elif word in ("CALL", "GOTO"):
            if word == "CALL":
                self.stack.append((self.name, self.count))
            if len(items) > 2 and items[2] != "." and os.path.isfile(os.path.join(self.folder, items[2])):
                self.open(items[2])
            label = items[1].upper() if len(items) > 1 else ""
            if label and label != ".":
                self.goto(label if label.startswith(":") else ":" + label)
        elif word in ("EXIT", "RETURN"):
            self.exit()
        elif word == "IF" and len(items) >= 5 and items[4].upper() == "THEN" and items[1] == items[3]:
            self.dispatch(" ".join(items[5:]))
        elif word == "HALT":
            self.running = False

    def exit(self):
        if not self.stack:
            return
        name, line = self.stack.pop()
        self.open(name)
        while self.count < line:
            self.read_line()
        self.read_file()


def make_scripts(rnd, folder):
    files = rnd.randint(2, 4)
    token = 0

    def command(i):
        nonlocal token
        token += 1
        r = rnd.random()
        if r < 0.4:
            return "SAVE out.txt t%d" % token
        if r < 0.6 and i + 1 < files:
            return "CALL . f%d.lst" % rnd.randint(i + 1, files - 1)
        if r < 0.72:
            return "EXIT"
        if r < 0.76:
            return "IF 1 = %d THEN EXIT" % rnd.randint(1, 2)
        if r < 0.8:
            if rnd.random() < 0.2:
                return "HALT"
            target = rnd.choice(["", " .", " f%d.lst" % rnd.randint(0, files - 1)])
            return "%s L%d%s" % (rnd.choice(["GOTO", "CALL"]), rnd.randint(0, 3), target)
        if r < 0.9:
            return " " * rnd.randint(0, 20)
        return "x" * rnd.randint(1, 30)

    for i in range(files):
        lines = []
        for _ in range(rnd.randint(1, 5)):
            label = ":L%d|" % rnd.randint(0, 3) if rnd.random() < 0.3 else ""
            lines.append(label + "|".join(command(i) for _ in range(rnd.randint(1, 4))))
        with open(os.path.join(folder, "f%d.lst" % i), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))


def main():
    program, cases = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    compared = 0
    for seed in range(cases):
        folder = tempfile.mkdtemp()
        try:
            make_scripts(random.Random(seed), folder)
            model = Model(folder)
            model.open("f0.lst")
            try:
                model.read_file()
            except (Endless, RecursionError):
                continue  # a loop without end: nothing to compare
            out = os.path.join(folder, "out")
            run = subprocess.run([program, "--simulate", "--simulate-out", out, "f0.lst"], cwd=folder,
                                 capture_output=True, text=True, timeout=60)
            saved = os.path.join(out, "out.txt")
            got = []
            if os.path.exists(saved):
                with open(saved, newline="") as f:
                    got = [r.rstrip("\t").replace("\t", " ") for r in f.read().split("\r\n")[:-1]]
            if run.returncode != 0 or got != model.out:
                scripts = "".join("%s:\n%s" % (n, open(os.path.join(folder, n), newline="").read())
                                  for n in sorted(os.listdir(folder)) if n.endswith(".lst"))
                sys.exit("seed %d: status %d\nexpected %s\nwritten  %s\n%s%s" %
                         (seed, run.returncode, model.out, got, scripts, run.stderr[-2000:]))
            compared += 1
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    if compared < cases // 2:
        sys.exit("only %d of %d cases could be compared" % (compared, cases))
    print("jump_order_model: %d scripts ran in the model's order" % compared)


main()

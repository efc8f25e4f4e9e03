"""The figures of a door benchmark, door and peer side by side on one line:
the median of the runs with their least and greatest, the ratio of the two
medians, and the machine's load at the moment."""
import os, statistics


def spread(values, unit, scale=1.0, digits=3):
    values = [v * scale for v in values]
    return "%.*f %s (%.*f-%.*f)" % (digits, statistics.median(values), unit, digits, min(values),
                                    digits, max(values))


def report(what, door, peer_name, peer, unit, scale=1.0, digits=3, ratio_name="door/peer"):
    """One line: what, the door's figures, the peer's, the ratio of the medians."""
    d, p = statistics.median(door), statistics.median(peer)
    ratio = "%.2f" % (d / p) if p else "-"
    print("%-34s door %s | %s %s | %s %s | runs %d | load %.2f" %
          (what, spread(door, unit, scale, digits), peer_name, spread(peer, unit, scale, digits),
           ratio_name, ratio, len(door), os.getloadavg()[0]), flush=True)

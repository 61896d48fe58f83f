// Help of the report cards: a description and a few points.
import { InfoDialog } from "../shared/InfoDialog";

const ENTRIES: Record<string, { description: string; bullets: string[] }> = {
  projectContributions: {
    description: "Shows each project's share of your total tracked time.",
    bullets: ["The five projects with the most time are listed.", "The centre of the chart shows their total."],
  },
  lineChartMultiple: {
    description: "Compares Productive and Unproductive time on the same axis over the selected period.",
    bullets: ["Hover a point to see both values.", "A widening gap shows where focus changed."],
  },
  productiveTime: {
    description: "Time spent in apps and websites classified as productive.",
    bullets: ["The classification is set by your organisation.", "Each bar is a share of your total tracked time."],
  },
  unproductiveTime: {
    description: "Time spent in non-work or distracting apps and websites.",
    bullets: ["The classification is set by your organisation.", "Each bar is a share of your total tracked time."],
  },
  activityTime: {
    description: "Total tracked time across all categories — productive, unproductive, and idle — for the selected period.",
    bullets: ["Idle gaps are part of this total.", "Each bar is a share of your total tracked time."],
  },
  unusualActivityTime: {
    description: "Time spent in apps or on sites flagged as unusual based on input patterns or organisational policy.",
    bullets: ["Flags come from your organisation's policy.", "Repeated input patterns can also raise a flag."],
  },
  topUsed: {
    description: "Top websites and applications ranked by total time spent in the selected period.",
    bullets: ["Colours show each entry's class.", "Bars show the share of the time."],
  },
  productive: {
    description: "Top websites and applications classified as productive, ranked by time spent.",
    bullets: ["Bars show the share of the time."],
  },
  unproductive: {
    description: "Top websites and applications classified as unproductive or distracting, ranked by time spent.",
    bullets: ["Bars show the share of the time."],
  },
  neutral: {
    description: "Top websites and applications that haven't been classified as productive or unproductive yet.",
    bullets: ["Switch between neutral and unrated entries.", "Bars show the share of the time."],
  },
};

export default function HelpDialog({ entry, title }: { entry: string; title: string }) {
  const help = ENTRIES[entry];
  return (
    <InfoDialog
      title={title}
      body={
        help ? (
          <>
            <p>{help.description}</p>
            <ul className="mt-2">
              {help.bullets.map((b) => (
                <li key={b}>• {b}</li>
              ))}
            </ul>
          </>
        ) : (
          "Activity summary information"
        )
      }
    />
  );
}

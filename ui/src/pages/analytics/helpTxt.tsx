// Help of the report cards as a short paragraph.
import { InfoDialog } from "../shared/InfoDialog";

const TEXTS: Record<string, string> = {
  lineChartSingle: "Focus on one metric at a time:\nthe line shows the time you tracked in each part of the period.",
  performanceTopUsers: "This section highlights the Users with Highest Performance over the selected period.\nScores follow your organisation's performance parameters.",
  performanceLowUsers: "This section shows the Users with Lowest Performance over the selected period.\nScores follow your organisation's performance parameters.",
  highestPerformanceUnits: "This section highlights the Business Units with Highest Performance over the selected period.",
  lowestPerformanceUnits: "This section shows the Business Units with Lowest Performance over the selected period.",
};

export default function HelpTxt({ entry, title }: { entry: string; title: string }) {
  return <InfoDialog title={title} body={TEXTS[entry] ?? "Activity summary information"} />;
}

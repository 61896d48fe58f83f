import { completion, completionBand } from "./header";

const GRADIENTS = {
  red: ["#EF4444", "#DF1D5A"],
  yellow: ["#F7B531", "#FFD581"],
  green: ["#09B66C", "#7ed191"],
} as const;

// A 44 px circular gauge of the day's completion.
export function ProgressIndicator({ tracked, target }: { tracked: number; target: number }) {
  const percent = completion(tracked, target);
  const band = completionBand(percent);
  const [from, to] = GRADIENTS[band];
  const size = 44;
  const stroke = 5;
  const radius = (size - stroke) / 2;
  const circumference = 2 * Math.PI * radius;
  return (
    <div className="flex items-center gap-2" data-testid="progress" data-band={band}>
      <div className="relative" style={{ width: size, height: size }}>
        <svg width={size} height={size} className="-rotate-90">
          <defs>
            <linearGradient id={`progress-${band}`} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" stopColor={from} />
              <stop offset="100%" stopColor={to} />
            </linearGradient>
          </defs>
          <circle cx={size / 2} cy={size / 2} r={radius} stroke="#e5e7eb" strokeWidth={stroke} fill="none" />
          <circle
            cx={size / 2}
            cy={size / 2}
            r={radius}
            stroke={`url(#progress-${band})`}
            strokeWidth={stroke}
            fill="none"
            strokeLinecap="round"
            strokeDasharray={circumference}
            strokeDashoffset={circumference * (1 - percent / 100)}
          />
        </svg>
        <span className="absolute inset-0 flex items-center justify-center text-xs font-semibold">
          {percent}
          <span className="text-[8px]">%</span>
        </span>
      </div>
      <span className="text-sm text-muted-foreground">Completed</span>
    </div>
  );
}

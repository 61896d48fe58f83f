// The questions and answers of the Help page.
export interface FaqEntry {
  id: string;
  title: string;
  content: string;
}

export interface FaqCategory {
  value: string;
  label: string;
  entries: FaqEntry[];
}

const entries = (prefix: string, list: [string, string][]): FaqEntry[] =>
  list.map(([title, content], i) => ({ id: `${prefix}-${i + 1}`, title, content }));

export const FAQ: FaqCategory[] = [
  {
    value: "timeTracking",
    label: "Time Tracking",
    entries: entries("tt", [
      ["How do I start tracking time?", "Open the Tracking page, choose a project and one of its tasks, then press Start Tracking."],
      ["How do I pause or take a break?", "Press Pause Tracking to stop the timer without recording time. Choose a break from the Break menu to record Break Time instead."],
      ["How do I stop tracking for the day?", "Press Stop Tracking. Your work is saved and reaches the server within a few minutes, after which it shows on the Analytics and Edit Time pages."],
      ["What is the difference between Paused and Break?", "Paused stops the timer and records nothing. A break is recorded as Break Time: it is part of your shift but outside productive activity."],
      ["How does the app know which project I am working on?", "It uses the project and task you chose before starting. To change project during the day, stop tracking and start again with the other project."],
      ["Does the app track activity automatically even when the timer is not running?", "No. Activity is recorded only while the timer runs."],
      ["What types of activity does the app record?", "Keyboard and mouse activity as signals (never what you type), the title of the active window, the addresses open in your browser and, when your organisation enables them, periodic screenshots."],
      ["Will my data sync if I lose internet connection?", "Yes. Everything is stored on your device first and uploaded every few minutes, so tracking goes on offline and catches up once you are connected."],
    ]),
  },
  {
    value: "idleTime",
    label: "Idle Time",
    entries: entries("it", [
      ["What is Idle Time?", "Tracked time during which there was no keyboard or mouse input for longer than the threshold your organisation sets."],
      ["How does the app detect that I am idle?", "It watches the time since your last keyboard or mouse input and marks time as idle once that passes your organisation's threshold."],
      ["Does Idle Time count against my productivity score?", "Idle time is its own category: it is neither productive nor unproductive, but it is part of your total tracked time."],
      ["What is the difference between Idle Time and Break Time?", "You choose a break yourself; idle time is detected by the app when you are away from the keyboard and mouse."],
      ["Can I recover time that was marked as idle?", "Yes. Submit a Manual Time request for that period from the Edit Time page; the time is added once your manager approves it."],
      ["Will I be notified if I have been idle for too long?", "When your organisation enables it, a countdown appears before tracking stops. You can also set your own reminder under Settings, Reminder."],
    ]),
  },
  {
    value: "mobileTime",
    label: "Mobile Time",
    entries: entries("mt", [
      ["What is Mobile Time?", "Time tracked with the mobile app on the same account."],
      ["How is Mobile Time recorded?", "The mobile app records the time with the project and task you chose there and sends it to the same account."],
      ["Does Mobile Time count toward my daily target?", "Yes, it counts toward your daily target like time tracked on the computer."],
      ["Is activity (apps, websites) tracked on mobile the same way as desktop?", "No. Mobile Time carries the project and task but no application or website detail, screenshots or addresses."],
      ["Can I see Mobile Time and Desktop Time separately in Analytics?", "Yes. Mobile Time is shown as its own type on the Edit Time timeline and in the analytics."],
    ]),
  },
  {
    value: "manualTime",
    label: "Manual Time",
    entries: entries("mn", [
      ["What is Manual Time?", "Time added on request for work the tracker did not capture, such as offline work, meetings away from the computer or outages. Until it is approved the period shows as Untracked or Idle."],
      ["When should I submit a Manual Time request?", "Whenever you worked during a period the tracker did not record, for example in a meeting away from your computer."],
      ["How do I submit a Manual Time request?", "Open the Edit Time page, press Edit Time on an untracked block, choose the start and end, the project and the task, add a remark and send it."],
      ["Is there a time limit on how much manual time I can request?", "Yes. Your organisation sets the longest time per request (for example 15 minutes) and may set a daily limit."],
      ["Can I submit multiple Manual Time requests for the same day?", "Yes, as long as they do not overlap. A block that overlaps a pending request shows Pending Request."],
      ["What happens after I submit a Manual Time request?", "The request is Pending until your manager approves or rejects it."],
      ["Why is the Edit Time button not visible on some blocks?", "It shows only on untracked blocks, and only when you have the Edit Time permission."],
      ["Why does a block say Pending Request instead of showing Edit Time?", "You already have a pending request that overlaps that block; wait until it is reviewed."],
    ]),
  },
  {
    value: "approvals",
    label: "Approvals",
    entries: entries("ap", [
      ["What types of requests can I submit?", "Day Leave, Half Day (with the hours off and a start time) and Sick Leave from the Requests page; manual time from the Edit Time page."],
      ["How do I submit a leave request?", "Open My Requests, press Create Request, choose the type and the date, add a remark and press Create Leave."],
      ["Can I submit a leave request for a past date?", "Sick Leave can be dated up to seven days back. Day Leave and Half Day must be for today or later."],
      ["How do I check the status of my requests?", "My Requests lists every request, active or past, with its type, date, remark and status (Pending, Approved or Rejected); filter them by type and status."],
      ["What happens when my request is approved?", "An approved leave marks your attendance record; an approved manual request adds the time."],
      ["What happens when my request is rejected?", "Nothing changes: the leave is not recorded and no time is added."],
      ["Can I cancel a request that is still Pending?", "A pending request can only be withdrawn through your manager."],
      ["What is the difference between active and past requests?", "Active requests are still open for review; past requests have been decided or lie in the past."],
    ]),
  },
  {
    value: "performance",
    label: "Performance",
    entries: entries("pf", [
      ["What does the Analytics page show?", "Your time tracked, the trend charts, your top projects, the activity summary (productive, unproductive, idle, manual and suspicious time), your most used websites and applications and your work-life balance."],
      ["What is Productive Time?", "Time in applications and websites your organisation classifies as productive."],
      ["What is Unproductive Time?", "Time in applications and websites your organisation classifies as unproductive or distracting."],
      ["What is Suspicious Activity?", "Activity flagged as unusual by your organisation's policy or by input patterns."],
      ["What is Unrated / Neutral Time?", "Time in applications and websites that have not been classified yet."],
      ["What does the Work-Life Balance section show?", "How often you worked outside your shift, after 8 PM and on weekends."],
      ["How do I filter Analytics data by date range?", "Use the Day, Week, Month and Custom tabs at the top of the Analytics page."],
      ["Why does my Activity Time differ from the time shown on the Tracking page?", "Activity Time leaves out idle gaps, while the Tracking page's timer counts all the time it ran."],
    ]),
  },
];

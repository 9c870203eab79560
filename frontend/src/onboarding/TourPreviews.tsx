// The tour's pictures: the real screens' components showing the demo letter. Nothing in them
// reacts; the tour shows them behind a layer that takes no pointer and no focus.
import { CheckCircle2, ClipboardPaste, Copy, Search, Shield } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { MappingTable } from "@/anonymize/MappingTable";
import { PlaceholderText } from "@/anonymize/PlaceholderText";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Textarea } from "@/components/ui/textarea";
import { BeforeAfterComparison } from "@/deanonymize/BeforeAfterComparison";
import { formatNumber } from "@/lib/numbers";
import { ALL_PII_TYPES } from "@/lib/pii";
import { AnnotatedText } from "@/review/AnnotatedText";
import { DetectionRow } from "@/review/SidebarRows";
import {
  DEMO_ANONYMIZED_LETTER,
  DEMO_COUNT,
  DEMO_DETECTIONS,
  DEMO_MAPPING,
  DEMO_ORIGINAL_LETTER,
  DEMO_REPLY_WITH_PLACEHOLDERS,
  DEMO_RESTORED_REPLY,
  DEMO_REVIEWED_DETECTIONS,
} from "./demoLetter";
import type { TourPreview } from "./tourSteps";

const THRESHOLD = 0.5;
const NONE: readonly string[] = [];
const ignore = () => undefined;

/** "5 detections" without its number: the word that follows " — 5 " in the pictures. */
function countWord(text: string): string {
  return text.split(" ").at(-1) ?? text;
}

function SuccessBanner({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-center gap-2 border-b border-green-200 bg-green-50 px-4 py-2 text-sm text-green-800 dark:border-green-900 dark:bg-green-950/50 dark:text-green-200">
      <CheckCircle2 className="h-4 w-4 shrink-0" aria-hidden />
      <span>{children}</span>
    </div>
  );
}

function SidebarHeading({ icon, title }: { icon?: ReactNode; title: string }) {
  return (
    <div className="flex items-center gap-2 border-b px-3 py-2 text-sm font-medium">
      {icon}
      <span>{title}</span>
      <Badge variant="secondary">{DEMO_COUNT}</Badge>
    </div>
  );
}

function Letter({ detections }: { detections: typeof DEMO_DETECTIONS }) {
  return (
    <AnnotatedText
      text={DEMO_ORIGINAL_LETTER}
      detections={detections}
      viewMode="original"
      enabledTypes={ALL_PII_TYPES}
      confidenceThreshold={THRESHOLD}
      selectedDetectionId={null}
      customLabels={NONE}
      onDetectionClick={ignore}
      onConfirm={ignore}
      onReject={ignore}
      onReclassify={ignore}
    />
  );
}

function PastePreview() {
  const { t, i18n } = useTranslation();
  return (
    <div className="mx-auto flex h-full max-w-xl flex-col justify-center gap-2 p-6">
      <Textarea readOnly value={DEMO_ORIGINAL_LETTER} className="min-h-[200px] resize-none font-mono text-sm" />
      <div className="flex items-center justify-between text-xs text-muted-foreground">
        <span>
          {formatNumber(DEMO_ORIGINAL_LETTER.length, i18n.language)} {t("common.characters", { count: DEMO_ORIGINAL_LETTER.length })}
        </span>
        <Button size="sm">
          <ClipboardPaste className="h-4 w-4" aria-hidden />
          {t("upload.loadText")}
        </Button>
      </div>
    </div>
  );
}

function DetectPreview() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col">
      <SuccessBanner>
        {t("detection.complete")} — {DEMO_COUNT} {countWord(t("detection.detections", { count: DEMO_COUNT }))}
      </SuccessBanner>
      <div className="min-h-0 flex-1">
        <Letter detections={DEMO_DETECTIONS} />
      </div>
    </div>
  );
}

function ReviewPreview() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full">
      <div className="min-w-0 flex-1">
        <Letter detections={DEMO_REVIEWED_DETECTIONS} />
      </div>
      <aside className="w-72 shrink-0 border-l">
        <SidebarHeading icon={<Search className="h-4 w-4" aria-hidden />} title={t("review.detections")} />
        <div className="flex flex-col gap-0.5 p-2">
          {DEMO_REVIEWED_DETECTIONS.map((detection) => (
            <DetectionRow
              key={detection.id}
              detection={detection}
              isActive={false}
              onScrollTo={ignore}
              onConfirm={ignore}
              onReject={ignore}
            />
          ))}
        </div>
      </aside>
    </div>
  );
}

function AnonymizePreview() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col">
      <div className="flex items-center gap-2 border-b px-4 py-2 text-sm">
        <Shield className="h-4 w-4 text-primary" aria-hidden />
        <span className="font-medium">{t("anonymize.anonymized")}</span>
        <span className="text-muted-foreground">
          — {DEMO_COUNT} {countWord(t("anonymize.replacements", { count: DEMO_COUNT }))}
        </span>
        <Button variant="outline" size="sm" className="ml-auto">
          <Copy className="h-4 w-4" aria-hidden />
          {t("anonymize.copyForLlm")}
        </Button>
      </div>
      <div className="flex min-h-0 flex-1">
        <PlaceholderText text={DEMO_ANONYMIZED_LETTER} className="min-w-0 flex-1 p-4" />
        <aside className="w-72 shrink-0 border-l">
          <SidebarHeading title={t("anonymize.mapping")} />
          <MappingTable mapping={DEMO_MAPPING} />
        </aside>
      </div>
    </div>
  );
}

function RestorePreview() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full flex-col">
      <SuccessBanner>{t("deanonymize.restoredCount", { count: DEMO_COUNT })}</SuccessBanner>
      <div className="min-h-0 flex-1 p-4">
        <BeforeAfterComparison inputText={DEMO_REPLY_WITH_PLACEHOLDERS} restoredText={DEMO_RESTORED_REPLY} />
      </div>
    </div>
  );
}

const PREVIEWS: Record<TourPreview, () => ReactNode> = {
  paste: PastePreview,
  detect: DetectPreview,
  review: ReviewPreview,
  anonymize: AnonymizePreview,
  restore: RestorePreview,
};

export function TourPicture({ preview }: { preview: TourPreview }) {
  const Preview = PREVIEWS[preview];
  return <Preview />;
}
